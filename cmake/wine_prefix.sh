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
fi
