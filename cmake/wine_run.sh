#!/usr/bin/env bash
# wine_run.sh PROGRAM ARGS...: one test program under Wine, its output shown once it has ended.
# The output goes through a file, not ctest's pipe: the console host Wine starts for each child
# inherits the program's output, and a child the test left running would keep ctest waiting.
# The run's cleanup (`wineserver -k`) ends such children.
set -u
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
output=$(mktemp)
"$wine" "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit "$status"
