#!/usr/bin/env bash
# Runs one of the real client's Python benches on a private virtual desktop with the local
# provider server. Usage (from the repository root):
#   bench/run_client_bench.sh BENCH.py [build/release-local-probe] [bench options]
# The build must be a release build whose exit probe asks the local provider server (preset
# release-local-probe), so that the client can connect here; build it with
#   cmake --preset release-local-probe && cmake --build --preset release-local-probe
set -euo pipefail
cd "$(dirname "$0")/.."
bench="$1"
shift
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
exec tests/e2e/run_on_private_desktop.sh "$(dirname "$probe_ca")" "$bench" \
  --build "$build" --probe-port "$probe_port" --probe-ca-dir "$(dirname "$probe_ca")" "$@"
