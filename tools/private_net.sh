#!/bin/sh
# Runs a command in a network namespace of its own with only loopback up.
#
#   tools/private_net.sh COMMAND [ARGUMENT...]
#
# ctest starts every test program through it, and every measuring script
# re-starts itself through it: the IPXSETUP adapter asks for its game by
# broadcast on every interface that is up, and nothing a test sends may leave
# this machine. Inside, FRAGDECK_PRIVATE_NET names the namespace; a nested call
# runs the command where it is. Tests that need more machines build their
# namespaces inside this one.
#
# Where no namespace can be made (not root, no unshare or ip), the command runs
# in the open with FRAGDECK_NO_PRIVATE_NET saying why, and everything that
# could start a network adapter skips itself with that reason.
set -eu

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

here=$(readlink /proc/self/ns/net 2>/dev/null || echo unknown)
if [ "${FRAGDECK_PRIVATE_NET:-}" = "$here" ]; then
    exec "$@"
fi

why=""
if [ "$(id -u)" != 0 ]; then
    why="not running as root, so no network namespace can be made"
elif ! command -v unshare >/dev/null 2>&1; then
    why="unshare (util-linux) is not installed"
elif ! command -v ip >/dev/null 2>&1; then
    why="ip (iproute2) is not installed"
elif ! unshare -n true 2>/dev/null; then
    why="this system refuses a new network namespace (unshare -n)"
fi

if [ -z "$why" ]; then
    exec unshare -n -- sh -c '
        ip link set lo up || exit 125
        FRAGDECK_PRIVATE_NET=$(readlink /proc/self/ns/net)
        export FRAGDECK_PRIVATE_NET
        unset FRAGDECK_NO_PRIVATE_NET
        exec "$@"' private_net "$@"
fi

FRAGDECK_NO_PRIVATE_NET=$why
export FRAGDECK_NO_PRIVATE_NET
unset FRAGDECK_PRIVATE_NET
exec "$@"
