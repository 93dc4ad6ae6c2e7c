#!/usr/bin/env bash
# Runs runner_startup_bench on a fresh virtual X server. Usage (from the repository root):
#   bench/runner_startup_bench.sh [build/release] [--starts N] [--idle-seconds S]
# RUNNER=path/to/oarlight measures another build of the runner against the same bare window.
set -euo pipefail
build="${1:-build/release}"
[ $# -gt 0 ] && shift
runner="${RUNNER:-$build/bin/oarlight}"
for tool in xvfb-run trayer; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 2; }
done
# No session bus here, as on a machine without a desktop session.
unset DBUS_SESSION_BUS_ADDRESS
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/runner_startup_bench" \
  --runner "$runner" --bare "$build/bin/bare_qt_window" "$@"
