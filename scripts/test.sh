#!/bin/sh
# Installs what is missing, builds and runs every test.
#
#   scripts/test.sh             the plain build (build/) and every test
#   scripts/test.sh --sanitize  AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer
#                               over every test (build-asan/), then ThreadSanitizer over the
#                               tests labelled "threads" (build-tsan/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

if [ "${1:-}" != "--sanitize" ]; then
  "$root/scripts/build.sh"
  cd "$root/build"
  exec ctest --output-on-failure --parallel "$(nproc)" --timeout 600
fi

supp="$root/tests/sanitizers"

# Configures build-NAME with the sanitizer KIND and builds TARGET (default: everything). Line
# tables are enough for the reports, and -O1 builds much faster than the plain build's -O2.
sanitizer_build() {
  cmake -S "$root" -B "$root/build-$1" -G Ninja -DORVANE_WERROR=ON -DORVANE_SANITIZE="$2" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
  cmake --build "$root/build-$1" --parallel --target "${3:-all}"
}

echo "== AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer: every test"
sanitizer_build asan address
(
  cd "$root/build-asan"
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600
)

echo "== ThreadSanitizer: the tests labelled threads"
# Only what those tests run is built.
sanitizer_build tsan thread orvane_threads_tests
cd "$root/build-tsan"
TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0" \
  exec ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L threads
