#!/bin/bash
# Each folder includes only the folders the README's layout table lets it
# use, so that dependencies run one way. Prints every include that breaks
# this and fails; $1 is the source root.
set -uo pipefail
root=${1:?source root}
# folder: the folders it may include from (besides itself)
declare -A may_use=(
  [compiler]=""
  [vorn]="forms compiler"
  [forms]="compiler"
  [classlib]=""
  [runner]="forms classlib compiler"
  [exact]="compiler"
  [analysis]="exact compiler"
  [readout]="forms runner classlib compiler vorn"
  [app]="readout runner analysis exact forms classlib compiler"
  [plot]=""
  [console]="app plot readout runner analysis exact forms classlib compiler"
  [widgets]=""
  [window]="app widgets readout runner analysis exact forms classlib compiler"
)
status=0
for folder in "${!may_use[@]}"; do
  allowed=" $folder ${may_use[$folder]} "
  while IFS= read -r line; do
    file=${line%%:*}
    used=$(printf '%s' "$line" | sed -E 's/.*(#include "|<header>)([a-z_]+)\/.*/\2/')
    [ -d "$root/$used" ] || continue  # not a folder of ours
    case "$allowed" in
      *" $used "*) ;;
      *) echo "${file#$root/}: $folder may not use $used"; status=1 ;;
    esac
  done < <(grep -HE '#include "[a-z_]+/|<header>[a-z_]+/' "$root/$folder"/*.{h,cpp,S,ui} 2>/dev/null)
done
[ $status -eq 0 ] && echo "every include follows the layout"
exit $status
