#!/bin/bash
# Shows that a command sends nothing beyond this machine: runs it in a network
# namespace with one extra interface up (a veth pair whose far end, in a second
# namespace, is watched by tcpdump) and counts the UDP datagrams that reach the
# far end. As root, with iproute2 and tcpdump.
#
#   tools/check_private_net.sh 'ctest --test-dir build -R "adapters\.|e2e\."'
#   tools/check_private_net.sh 'make bench'
#
# Exit status 0 when no datagram was seen, 1 when some were (they are listed).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 'COMMAND'" >&2
    exit 2
fi
for tool in ip tcpdump; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 2; }
done

tag="fdchk$$"
around="$tag-around" far="$tag-far"
capture=$(mktemp)
cleanup() {
    [ -z "${sniffer:-}" ] || kill "$sniffer" 2>/dev/null || true
    ip netns del "$around" 2>/dev/null || true
    ip netns del "$far" 2>/dev/null || true
    rm -f "$capture"
}
trap cleanup EXIT

ip netns add "$around"
ip netns add "$far"
ip link add "${tag}a" type veth peer name "${tag}b"
ip link set "${tag}a" netns "$around"
ip link set "${tag}b" netns "$far"
ip -n "$around" addr add 10.77.0.1/24 brd + dev "${tag}a"
ip -n "$far" addr add 10.77.0.2/24 brd + dev "${tag}b"
for ns in "$around" "$far"; do ip -n "$ns" link set lo up; done
ip -n "$around" link set "${tag}a" up
ip -n "$far" link set "${tag}b" up

ip netns exec "$far" tcpdump -i "${tag}b" -n -l udp >"$capture" 2>/dev/null &
sniffer=$!
sleep 1  # tcpdump listening

status=0
ip netns exec "$around" bash -c "cd '$PWD' && $1" || status=$?
sleep 1
kill "$sniffer" 2>/dev/null || true
wait "$sniffer" 2>/dev/null || true
sniffer=""

seen=$(grep -c ' UDP' "$capture" || true)
echo "the command ended with status $status; UDP datagrams on the extra interface: $seen"
if [ "$seen" != 0 ]; then
    head -20 "$capture"
    exit 1
fi
