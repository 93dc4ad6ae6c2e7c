#!/usr/bin/env bash
# Start-up and memory of the real client beside a bare Qt window. Usage (from the repository root):
#   bench/client_footprint_bench.sh [build/release-local-probe] [--starts N] [--memory-starts N]
exec "$(dirname "$0")/run_client_bench.sh" bench/client_footprint_bench.py "$@"
