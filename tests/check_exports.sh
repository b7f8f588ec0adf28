#!/bin/sh
# Lists a library's exported functions and data; only the expected names (by default the
# module's two entry points) may be there.
set -eu
module="$1"
exported=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TDBRVWiu]$/ {print $3}' |
  grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort | tr '\n' ' ')
expected="${2:-EffectMain PluginDataEntryFunction} "
if [ "$exported" != "$expected" ]; then
  echo "exported: $exported"
  echo "expected: $expected"
  exit 1
fi
echo "exports: $exported"
