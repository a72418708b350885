#!/bin/bash
# Disassembles the built-ins as 64-bit and as 32-bit code and compares the two
# listings, with rax..rsp read as eax..esp and an absolute address through a
# SIB byte written alike (64-bit objdump shows ds:A, 32-bit [eiz*1+A], the
# same address): any REX prefix, inc/dec short form or mode-dependent
# operand shows as a difference.
set -euo pipefail
objdump="$1"
library="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ar x "$library"
objects=(*.S.o)
[ -e "${objects[0]}" ] || { echo "no assembly objects in $library"; exit 1; }
listing() { "$objdump" -d -M intel "$@" "${objects[@]}" | awk -F'\t' 'NF >= 3 { print $1 $3 }' | sed 's/ *$//'; }
listing | sed -E 's/\br([abcd]x|sp)\b/e\1/g' > 64.txt
listing -m i386 | sed -E 's/\[eiz\*1\+(0x[0-9a-f]+)\]/ds:\1/g' > 32.txt
[ -s 64.txt ] || { echo "no code found"; exit 1; }
diff 64.txt 32.txt
echo "$(wc -l < 32.txt) instructions decode alike in both modes"
