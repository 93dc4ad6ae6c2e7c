#!/usr/bin/env bash
# wine_prefix.sh create|remove PREFIX: the throw-away Wine prefix of one test run.
set -euo pipefail
action=$1
prefix=$2
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko download dialogs: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -d "$prefix" ]; then
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
fi
if [ "$action" = create ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  # One persistent server with its services for the whole run, started here on /dev/null: a
  # server or service that a test's own wine process started would inherit that test's output
  # and keep ctest waiting for it long after the test ended.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
fi
