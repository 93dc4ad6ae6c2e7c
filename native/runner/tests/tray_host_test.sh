#!/usr/bin/env bash
# Runs the tray tests on a fresh virtual X server (the tests start and stop the tray host).
set -euo pipefail
for tool in xvfb-run trayer; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1280x800x24" "$1"
