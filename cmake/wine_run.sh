#!/usr/bin/env bash
# wine_run.sh PROGRAM [ARGS...]: runs one test program under Wine with its output going through a
# file. A console host that Wine keeps after a test's children were killed holds that file, not
# the test runner's pipe, so ctest sees the test end when the program ends.
set -uo pipefail
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
out=$(mktemp "${TMPDIR:-/tmp}/ferrowyn-wine-run-XXXXXX")
"$wine" "$@" </dev/null >"$out" 2>&1
code=$?
cat "$out"
rm -f "$out"
exit "$code"
