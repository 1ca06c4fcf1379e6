#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with loopback up and a
# veth pair v0 (10.200.0.1/24) and v1 (10.200.0.2/24), a default route
# over v0 and a second one over v1 (metric 200, as a second network card's
# would be: a veth is offered only with one), so that a server that chooses
# "the local network's address" finds one and nothing reaches the machine's
# real interfaces. Without a network
# namespace (no privilege), the test is skipped (77).
#   in_network_namespace.sh [--bare] COMMAND ARGS...   (--bare: loopback only)
set -euo pipefail
bare=0
if [ "${1:-}" = "--bare" ]; then bare=1; shift; fi
if ! unshare -n true 2>/dev/null; then
  echo "SKIP: no network namespace can be made here"
  exit 77
fi
exec unshare -n bash -euo pipefail -c '
  bare=$1; shift
  ip link set lo up
  if [ "$bare" -eq 0 ]; then
    ip link add v0 type veth peer name v1
    ip addr add 10.200.0.1/24 dev v0
    ip addr add 10.200.0.2/24 dev v1
    ip link set v0 up
    ip link set v1 up
    ip route add default via 10.200.0.2 dev v0
    ip route add default via 10.200.0.1 dev v1 metric 200
  fi
  exec "$@"' bash "$bare" "$@"
