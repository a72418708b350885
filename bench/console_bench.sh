#!/bin/bash
# Lines a second that vorn-eval evaluates from standard input, for one or more
# builds of it on the same simple lines, in interleaved rounds; the best round
# of each is reported, with its ratio to the first program named.
#
#   bash bench/console_bench.sh build/bench/bin/vorn-eval [other vorn-eval ...]
#
# The output goes through a pipe, as to a program that reads the results.
#
# To compare with an earlier commit, build it in a worktree of its own and name
# its vorn-eval second.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 VORN_EVAL [VORN_EVAL...]" >&2
  exit 2
fi
lines=${VORN_BENCH_LINES:-200000}
rounds=${VORN_BENCH_ROUNDS:-5}
input=$(mktemp)
trap 'rm -f "$input"' EXIT
# Plain lines of a few operations each, the kind typed to try a routine.
simple=('x+2.5' 'x*y-1' '(x+1)/(y-0.5)' '2*x+3*y' 'x-y/4' 'sqrt(x+y)' '-x*x+y' '1.5*(x+y)')
for ((i = 0; i < lines; ++i)); do echo "${simple[i % ${#simple[@]}]}"; done > "$input"

declare -A best
for ((round = 0; round < rounds; ++round)); do
  for program in "$@"; do
    start=$(date +%s%N)
    "$program" < "$input" | cat > /dev/null
    ns=$(( $(date +%s%N) - start ))
    if [ -z "${best[$program]:-}" ] || [ "$ns" -lt "${best[$program]}" ]; then best[$program]=$ns; fi
  done
done
first=${best[$1]}
printf "%d lines, best of %d rounds\n" "$lines" "$rounds"
for program in "$@"; do
  ns=${best[$program]}
  awk -v p="$program" -v n="$lines" -v ns="$ns" -v first="$first" \
    'BEGIN { printf "%-50s %10.0f lines/s  %6.2f x the first\n", p, n / (ns / 1e9), first / ns }'
done
