#!/bin/sh
# orvane-host starts the tool's program on the allocator's huge pages: a program the tool starts
# (here the opener of a web page) gets the environment the user gave it, to the entry; the user's
# own huge-page setting and ORVANE_HUGE_PAGES=0 are kept as given. Where the kernel gives huge
# pages when asked, a render takes far fewer page faults than with them turned off (not in the
# sanitizer builds, whose allocators are their own). Copied away from the tool's program, it says
# so in one line.
# Usage: tool_huge_pages.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [SANITIZER]
set -u
tool=$1
module=$2
make_scene=$3
work=$4
sanitizer=${5:-}
. "$(dirname "$0")/tool_common.sh"

mkdir -p "$work/opener"
# (The sanitizer build's preload reaches the opener too: its leak check fails the programs the
# opener runs at their exit, so only env runs with it.)
cat >"$work/opener/xdg-open" <<'EOF'
#!/bin/sh
env >"$OPENER_ENV.part"
LD_PRELOAD= exec mv "$OPENER_ENV.part" "$OPENER_ENV"
EOF
chmod +x "$work/opener/xdg-open"

# environment NAME VAR=VALUE...: the opener started by the tool, and started directly, with only
# the variables given (the preload of the sanitizer build too) must see the same environment.
environment() {
  name=$1
  shift
  set -- PATH="$work/opener:$PATH" XDG_DATA_HOME="$work/data" "$@"
  [ -z "${ORVANE_TOOL_PRELOAD:-}" ] || set -- LD_PRELOAD="$ORVANE_TOOL_PRELOAD" "$@"
  env -i "$@" OPENER_ENV="$work/$name.direct" "$work/opener/xdg-open"
  env -i "$@" OPENER_ENV="$work/$name.tool" timeout 60 "$tool" change "Product Page" \
    --plugin "$module" >"$work/output.txt" 2>&1
  code=$?
  # The opener runs detached from the tool.
  tries=0
  while ! [ -e "$work/$name.tool" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if [ "$code" -ne 0 ] || ! [ -e "$work/$name.tool" ]; then
    fail "$name: the tool exited $code or started no opener:" "$(cat "$work/output.txt")"
    return
  fi
  # Each was told a file of its own; the tool's own settings for the libraries it loads and its
  # recorder of requests are not the user's to give.
  own='^(EGL_LOG_LEVEL|OPENIMAGEIO_THREADS|ORVANE_OPENER_PATH)='
  sed "s|$work/$name.direct|FILE|" "$work/$name.direct" | grep -Ev "$own" | sort >"$work/$name.want"
  sed "s|$work/$name.tool|FILE|" "$work/$name.tool" | grep -Ev "$own" | sort >"$work/$name.got"
  cmp -s "$work/$name.want" "$work/$name.got" ||
    fail "$name: the opener's environment is not the user's:" \
      "$(diff "$work/$name.want" "$work/$name.got")"
}

environment plain
environment tunables GLIBC_TUNABLES=glibc.malloc.check=0
environment own_setting GLIBC_TUNABLES=glibc.malloc.hugetlb=0
environment turned_off ORVANE_HUGE_PAGES=0

# faults SETTING: the minor page faults of a 320x180 render with ORVANE_HUGE_PAGES=SETTING.
faults() {
  env LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" ORVANE_HUGE_PAGES="$1" /usr/bin/time -f "%R" \
    -o "$work/faults.txt" "$tool" render "$work/in.png" "$work/out.png" --set Radius=20 \
    --plugin "$module" >"$work/output.txt" 2>&1 ||
    fail "render with ORVANE_HUGE_PAGES=$1:" "$(cat "$work/output.txt")"
  tail -n 1 "$work/faults.txt"
}

if [ -n "$sanitizer" ]; then
  echo "Page faults not compared: the $sanitizer build's allocator is its own"
elif ! grep -q '\[madvise\]' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null; then
  echo "Page faults not compared: this kernel gives huge pages unasked or never:" \
    "$(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null)"
else
  "$make_scene" scene "$work/in.png" 320 180 || exit 1
  on=$(faults 1)
  off=$(faults 0)
  echo "Page faults of a 320x180 render: $on on huge pages, $off without"
  [ "$((on * 5))" -lt "$((off * 4))" ] ||
    fail "a render on huge pages took $on page faults, without them $off"
fi

cp "$tool" "$work/alone"
"$work/alone" info --plugin "$module" >"$work/output.txt" 2>&1
expected 1 $? \
  "^Cannot start the tool's program [^ ]*/libexec/orvane-host-program: No such file or directory $" \
  "orvane-host alone"

[ "$failures" -eq 0 ] || exit 1
echo "The environment kept as given in every case"
