#!/bin/bash
# builtin_speed refuses what is not a positive count of rounds, and a
# VORN_BENCH_COREMATH it cannot use, before it times anything: each case
# below must end with its exit code (0 for help, 2 for a bad count, 1 for an
# unusable library) and print a usage or a reason, never a table of inf/nan.
# Usage: builtin_speed_usage.sh path/to/builtin_speed
speed=$1
failed=0

# exit code | environment value (or -) | arguments
cases=(
  "0|-|--help"
  "0|-|-h"
  "2|-|0"
  "2|-|-3"
  "2|-|abc"
  "2|-|7x"
  "2|-|99999999999"
  "2|-|1 2"
  "2|-|"
  "1|/nonexistent/libcoremath.so|1"
  "1|libm.so.6|1"
  "1|/dev/null|1"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r want library args <<<"$entry"
  if [ "$args" = "" ]; then set -- ""; else read -ra words <<<"$args"; set -- "${words[@]}"; fi
  if [ "$library" = "-" ]; then
    output=$(env -u VORN_BENCH_COREMATH "$speed" "$@" 2>&1)
  else
    output=$(VORN_BENCH_COREMATH=$library "$speed" "$@" 2>&1)
  fi
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: VORN_BENCH_COREMATH=$library builtin_speed '$args' ended with $got, not $want"
    failed=1
  elif [ -z "$output" ] || grep -qE '\b(inf|nan)\b' <<<"$output"; then
    echo "FAIL: VORN_BENCH_COREMATH=$library builtin_speed '$args' said: $output"
    failed=1
  fi
done
exit $failed
