#!/usr/bin/env bash
# Runs a Python driver of the real client on a private desktop:
#   run_on_private_desktop.sh CA_DIR SCRIPT [ARGS...]
# As root (CI) it first moves into a network namespace of its own, so the fixed local ports of the
# provider server and the exit probe never meet another run's, and lays a private folder over
# CA_DIR (where the build's exit probe reads the provider server's CA), so a scripts/run beside it
# keeps its own. Then a private D-Bus session; the driver starts the display and the rest.
# Exit code 77: a tool is missing (scripts/install-deps installs them).
set -euo pipefail
ca_dir="$1"
shift

python=/usr/bin/python3  # Debian's, which sees python3-pyatspi
export PYTHONDONTWRITEBYTECODE=1
for tool in Xvfb trayer xdotool import dbus-run-session dbus-send "$python"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if [ ! -x /usr/libexec/at-spi-bus-launcher ] || ! "$python" -c "import pyatspi" 2>/dev/null; then
  echo "skipped: at-spi2-core or python3-pyatspi is not installed"
  exit 77
fi

if [ "${FERROWYN_PRIVATE_DESKTOP:-}" != inside ] && [ "$(id -u)" -eq 0 ] &&
   unshare -n -m true 2>/dev/null; then
  mkdir -p "$ca_dir"
  exec env FERROWYN_PRIVATE_DESKTOP=inside unshare -n -m --propagation private -- "$0" "$ca_dir" "$@"
fi

if [ "${FERROWYN_PRIVATE_DESKTOP:-}" = inside ]; then
  ip link set lo up
  private_ca=$(mktemp -d "${TMPDIR:-/tmp}/ferrowyn-probe-ca-XXXXXX")
  trap 'umount "$ca_dir" 2>/dev/null || true; rm -rf "$private_ca"' EXIT
  mount --bind "$private_ca" "$ca_dir"
fi

# Not exec: the trap above removes the private folder afterwards.
dbus-run-session -- "$python" "$@"
