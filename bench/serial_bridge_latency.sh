#!/usr/bin/env bash
# What the SERSETUP bridge adds to each of the engine's datagrams.
#
# Method. Two SERSETUP adapters run as they would on two machines, joined by a
# null-modem cable: two pseudo-terminals whose masters bench/pty_cable.cpp joins.
# A stand-in engine (FRAGDECK_ENGINE, a Python script) takes the engine's part: on
# the serving side it echoes every datagram on its server port, on the joining side
# it sends ROUNDS datagrams of SIZE bytes (default 500 of 64, about an engine
# packet) to the address it was told to connect to, paced at RATE a second
# (default 35, the game's tick rate), and times each echo. Pacing matters: between
# datagrams every process sleeps, as in a game, and each wake-up pays for it. The
# same client then times the same echo through two bare bridges over the same
# cable (bench/bare_bridge.cpp: a datagram is one write to the line, a read one
# datagram), the floor of any bridge there, and last the echo directly over
# loopback, the anchor. The figures are the median and the 99th percentile of the
# round trips, with each one's ratio to the direct one. A round trip crosses a
# pty four times, and each crossing wakes a kernel worker and then the reader;
# with the bridges' own that is ten wake-ups the direct echo does not have, each
# a chance, on a busy machine, to wait behind another process: that is the tail. On a pty the 9600 bits per second are nominal: a
# real line adds about 1 ms per byte each way.
#
#   bench/serial_bridge_latency.sh   (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)
set -euo pipefail
source "$(dirname "$0")/private_net_lib.sh"
skip_adapters_without_private_net

bin=${FRAGDECK_BIN_DIR:-$(dirname "$0")/../build/bin}
bin=$(cd "$bin" && pwd)
export ROUNDS=${ROUNDS:-500} SIZE=${SIZE:-64} RATE=${RATE:-35}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/a" "$work/b"
: > "$work/FAKE.WAD"

cat > "$work/engine" <<'PY'
#!/usr/bin/env python3
# The engine's part: echo server for "-port P", timing client for "-connect H:P".
import math, os, socket, sys, time
args = sys.argv[1:]
if '-port' in args:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(('127.0.0.1', int(args[args.index('-port') + 1])))
    s.settimeout(30)
    heard = False
    while True:
        try:
            data, sender = s.recvfrom(65536)
        except socket.timeout:
            break
        s.sendto(data, sender)
        if not heard:
            heard = True
            s.settimeout(3)
elif '-connect' in args:
    host, port = args[args.index('-connect') + 1].rsplit(':', 1)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(2)
    rounds, size = int(os.environ['ROUNDS']), int(os.environ['SIZE'])
    period = 1 / float(os.environ['RATE'])
    times, lost = [], 0
    # A few unmeasured rounds first: the bridge learns the engine's port with
    # its first datagram, once a game.
    warm = min(5, rounds)
    start_at = time.perf_counter()
    for i in range(-warm, rounds):
        # Paced as the game sends, on a fixed beat that a slow round does not shift.
        start_at += period
        pause = start_at - time.perf_counter()
        if pause > 0:
            time.sleep(pause)
        payload = (i % 2**32).to_bytes(4, 'little') + bytes(size - 4)
        start = time.perf_counter()
        s.sendto(payload, (host, int(port)))
        try:
            while s.recv(65536) != payload:
                pass
            if i >= 0:
                times.append(time.perf_counter() - start)
        except socket.timeout:
            lost += 1 if i >= 0 else 0
    times.sort()
    def at(q):
        return times[max(0, math.ceil(q * len(times)) - 1)] * 1e6 if times else -1
    print('RESULT %d %d %d' % (at(0.5), at(0.99), lost))
PY
chmod 755 "$work/engine"

# exec: the pid kept is the relay itself, which the clean-up ends.
coproc cable { exec "$bin/pty_cable"; }
pids+=("$cable_PID")
read -r line_a line_b <&"${cable[0]}"

# The dummy video driver stands for the display the adapters ask for first.
export FRAGDECK_ENGINE="$work/engine" FRAGDECK_IWAD="$work/FAKE.WAD" FRAGDECK_SERIAL_WAIT=20 \
    SDL_VIDEODRIVER=dummy
(cd "$work/a" && FRAGDECK_COM2=$line_a exec "$bin/sersetup_adapter" -DEVPARM -COM 2 > OUT.TXT 2>&1) &
pids+=($!)
(cd "$work/b" && FRAGDECK_COM2=$line_b exec "$bin/sersetup_adapter" -DEVPARM -COM 2 > OUT.TXT 2>&1) &
pids+=($!)
wait "${pids[1]}" "${pids[2]}" || true

bridged=$(cat "$work/a/OUT.TXT" "$work/b/OUT.TXT" | sed -n 's/^RESULT //p')
if [ -z "$bridged" ]; then
    echo "serial bridge: no result; the adapters said:" >&2
    cat "$work/a/OUT.TXT" "$work/b/OUT.TXT" >&2
    exit 1
fi

# The same client through two bare bridges over the same cable (the floor of
# any bridge: bench/bare_bridge.cpp), then against the same echo server directly.
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$work/engine" -port "$port" &
pids+=($!)
"$bin/bare_bridge" "$line_a" "$port" > "$work/bare_a" &
pids+=($!)
"$bin/bare_bridge" "$line_b" > "$work/bare_b" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bare_a" ] && [ -s "$work/bare_b" ] && break; sleep 0.05; done
bare=$("$work/engine" -connect "127.0.0.1:$(cat "$work/bare_b")" | sed -n 's/^RESULT //p')
direct=$("$work/engine" -connect "127.0.0.1:$port" | sed -n 's/^RESULT //p')

read -r bridged_median bridged_p99 bridged_lost <<< "$bridged"
read -r bare_median bare_p99 bare_lost <<< "$bare"
read -r direct_median direct_p99 direct_lost <<< "$direct"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }'; }
echo "serial bridge: round trips of $ROUNDS datagrams of $SIZE bytes at $RATE Hz over a pty cable, against the same echo direct"
printf '  %-7s %-30s %-30s %s\n' "" "SERSETUP bridges" "bare bridges (the floor)" "direct"
printf '  %-7s %-30s %-30s %s\n' median "$bridged_median us ($(ratio "$bridged_median" "$direct_median"))" \
    "$bare_median us ($(ratio "$bare_median" "$direct_median"))" "$direct_median us"
printf '  %-7s %-30s %-30s %s\n' p99 "$bridged_p99 us ($(ratio "$bridged_p99" "$direct_p99"))" \
    "$bare_p99 us ($(ratio "$bare_p99" "$direct_p99"))" "$direct_p99 us"
printf '  %-7s %-30s %-30s %s\n' lost "$bridged_lost" "$bare_lost" "$direct_lost"
