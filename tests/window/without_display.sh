#!/bin/sh
# vornbench ($1) started where no display can be reached must say so in one
# line that names the console front end by its full path ($2), and end with a
# non-zero code.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$1" 2>&1)
rc=$?
console=$(readlink -f "$2")
printf '%s\n' "$out"
[ "$rc" -ne 0 ] || { echo "FAIL: exit code 0"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "FAIL: more than one line"; exit 1; }
printf '%s' "$out" | grep -qF " $console" || { echo "FAIL: $console not named"; exit 1; }
