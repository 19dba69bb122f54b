#!/usr/bin/env bash
# What the SERSETUP bridge adds to each of the engine's datagrams.
#
# Method. Two SERSETUP adapters run as they would on two machines, joined by a
# null-modem cable: two pseudo-terminals with a small relay between their masters.
# A stand-in engine (FRAGDECK_ENGINE, a Python script) takes the engine's part: on
# the serving side it echoes every datagram on its server port, on the joining side
# it sends ROUNDS datagrams of SIZE bytes (default 500 of 64, about an engine
# packet) one at a time to the address it was told to connect to and times each
# echo. The same client then times the echo server directly over loopback. The
# difference of the medians is what two bridges and the cable add to a round trip
# (each datagram is framed, written to a pty, relayed, read and unframed twice).
# On a pty the 9600 bits per second are nominal: a real line adds about 1 ms per
# byte each way.
#
#   bench/serial_bridge_latency.sh   (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)
set -euo pipefail
source "$(dirname "$0")/private_net_lib.sh"
skip_adapters_without_private_net

bin=${FRAGDECK_BIN_DIR:-$(dirname "$0")/../build/bin}
bin=$(cd "$bin" && pwd)
export ROUNDS=${ROUNDS:-500} SIZE=${SIZE:-64}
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
# The engine's part: echo server for "-port P", timing client for "-connect H:P",
# a cable between two new pseudo-terminals for "cable".
import os, pty, select, socket, statistics, sys, time, tty
args = sys.argv[1:]
if args and args[0] == 'cable':
    masters, names = [], []
    for _ in range(2):
        m, s = pty.openpty()
        tty.setraw(m)
        masters.append(m)
        names.append(os.ttyname(s))
    print(' '.join(names), flush=True)
    while True:
        for m in select.select(masters, [], [])[0]:
            try:
                data = os.read(m, 65536)
            except OSError:
                time.sleep(0.05)
                continue
            os.write(masters[1 - masters.index(m)], data)
elif '-port' in args:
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
    times, lost = [], 0
    for i in range(rounds):
        payload = i.to_bytes(4, 'little') + bytes(size - 4)
        start = time.perf_counter()
        s.sendto(payload, (host, int(port)))
        try:
            while s.recv(65536) != payload:
                pass
            times.append(time.perf_counter() - start)
        except socket.timeout:
            lost += 1
    print('RESULT %d %d' % (statistics.median(times) * 1e6 if times else -1, lost))
PY
chmod 755 "$work/engine"

# exec: the pid kept is the relay itself, which the clean-up ends.
coproc cable { exec "$work/engine" cable; }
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

# The same client against the echo server directly.
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$work/engine" -port "$port" &
pids+=($!)
sleep 0.2
direct=$("$work/engine" -connect "127.0.0.1:$port" | sed -n 's/^RESULT //p')

read -r bridged_us bridged_lost <<< "$bridged"
read -r direct_us direct_lost <<< "$direct"
echo "serial bridge: $((bridged_us - direct_us)) us added per round trip, $(((bridged_us - direct_us) / 2)) us per datagram (median of $ROUNDS datagrams of $SIZE bytes: $bridged_us us through two bridges and a pty cable, $direct_us us direct; lost $bridged_lost and $direct_lost)"
