#!/usr/bin/env bash
# CPU time of the real client at rest on the home page, shown and hidden into the tray. Usage
# (from the repository root):
#   bench/client_idle_cpu_bench.sh [build/release-local-probe] [--seconds S]
exec "$(dirname "$0")/run_client_bench.sh" bench/client_idle_cpu_bench.py "$@"
