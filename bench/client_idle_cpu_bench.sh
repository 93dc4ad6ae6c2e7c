#!/usr/bin/env bash
# CPU time of the real client at rest on the home page, shown and hidden into the tray, on a
# private virtual desktop with the local provider server. Usage (from the repository root):
#   bench/client_idle_cpu_bench.sh [build/release-local-probe] [--seconds S]
# The build must be a release build whose exit probe asks the local provider server (preset
# release-local-probe), so that the client can connect here; build it with
#   cmake --preset release-local-probe && cmake --build --preset release-local-probe
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release-local-probe}"
[ $# -gt 0 ] && shift
cache="$build/CMakeCache.txt"
probe_host=$(sed -n 's/^FERROWYN_EXIT_PROBE_HOST:STRING=//p' "$cache")
probe_port=$(sed -n 's/^FERROWYN_EXIT_PROBE_PORT:STRING=//p' "$cache")
probe_ca=$(sed -n 's/^FERROWYN_EXIT_PROBE_CA_BUNDLE:STRING=//p' "$cache")
if [ "$probe_host" != 127.0.0.1 ]; then
  echo "$build probes $probe_host: use a build of the release-local-probe preset" >&2
  exit 2
fi
exec tests/e2e/run_on_private_desktop.sh "$(dirname "$probe_ca")" bench/client_idle_cpu_bench.py \
  --build "$build" --probe-port "$probe_port" --probe-ca-dir "$(dirname "$probe_ca")" "$@"
