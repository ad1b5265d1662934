#!/usr/bin/env bash
# Runs a command in a private network namespace that has only loopback (up).
# Fails when no namespace can be made; it never falls back to the host network.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: tools/netns.sh <command> [args...]" >&2
  exit 2
fi
ORVIK_HOST_NETNS=$(readlink /proc/self/ns/net)
export ORVIK_HOST_NETNS
exec unshare -n -- bash -c '
  set -e
  ip link set lo up
  if [ "$(readlink /proc/self/ns/net)" = "$ORVIK_HOST_NETNS" ]; then
    echo "netns: not in a private network namespace" >&2
    exit 1
  fi
  exec "$@"
' netns "$@"
