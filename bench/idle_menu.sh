#!/usr/bin/env bash
# What FragDeck and GameHop cost while they wait, and how fast a key is answered.
#
# FragDeck runs in a demo game directory in a detached tmux terminal of 80x50.
# Each waiting screen is held IDLE_SECONDS (default 10) while a blocked process
# (`cat` reading a pipe that nobody writes) is measured over the same period:
#   - processor time per second, from /proc/<pid>/schedstat (see tmux_lib.sh);
#   - wake-ups per second: the voluntary context switches of /proc/<pid>/status;
#   - bytes written to the terminal per second (tmux pipe-pane into a file).
# Screens: main menu, modem list entry (Insert), configuration screen (F1), PWAD
# picker (CTRL-W), confirmation window (ESC on the configuration screen) and
# GameHop's prompt after the stand-in game.
#
# Key to screen is taken inside the program, not through the terminal emulator's
# screen captures: strace -tt -T follows the program's system calls while the
# key is sent, and the figure runs from the return of the wait that found the key
# (its poll) to the end of the last write of the redraw that follows. strace
# slows every system call a little, so the figure is an upper bound.
#
#   bench/idle_menu.sh            (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

IDLE_SECONDS=${IDLE_SECONDS:-10}

if ! command -v strace >/dev/null 2>&1; then
    echo "strace is needed for the key figures: apt-get install strace" >&2
    exit 1
fi

# The blocked reference process.
mkfifo "$WORK/never"
cat "$WORK/never" > /dev/null &
blocked=$!
exec 9> "$WORK/never"  # opened for writing, never written: cat blocks in read
trap 'kill "$blocked" 2>/dev/null || true; exec 9>&-; cleanup' EXIT

wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

output="$WORK/terminal-output"

# Holds the screen IDLE_SECONDS and prints one line of figures for it.
measure_idle() {
    local name=$1 c0 b0 w0 v0 bc0 bv0 c1 b1 w1 v1 bc1 bv1 bytes0 bytes1
    sleep 1  # let the screen settle
    c0=$(cpu_ns "$pid"); v0=$(wakeups "$pid")
    bc0=$(cpu_ns "$blocked"); bv0=$(wakeups "$blocked")
    bytes0=$(stat -c %s "$output"); w0=$(now_ns)
    sleep "$IDLE_SECONDS"
    c1=$(cpu_ns "$pid"); v1=$(wakeups "$pid")
    bc1=$(cpu_ns "$blocked"); bv1=$(wakeups "$blocked")
    bytes1=$(stat -c %s "$output"); w1=$(now_ns)
    awk -v n="$name" -v c=$((c1 - c0)) -v v=$((v1 - v0)) -v bc=$((bc1 - bc0)) \
        -v bv=$((bv1 - bv0)) -v b=$((bytes1 - bytes0)) -v w=$((w1 - w0)) 'BEGIN {
        s = w / 1e9
        printf "  %-22s %7.3f %% core %6.2f wakes/s %6.0f bytes/s   | blocked cat %6.3f %% %5.2f wakes/s\n",
            n, 100 * c / w, v / s, b / s, 100 * bc / w, bv / s }'
}

# Sends a key with strace watching and prints the time from its arrival to the
# end of the redraw's last write; then waits for `text` on the screen.
key_latency() {
    local name=$1 key=$2 text=$3 trace="$WORK/trace"
    rm -f "$trace"
    strace -tt -T -e trace=poll,ppoll,read,write -o "$trace" -p "$pid" 2>/dev/null &
    local tracer=$!
    sleep 0.5
    tm send-keys -t "$TARGET" "$key"
    wait_for "$text"
    sleep 0.3
    kill "$tracer"; wait "$tracer" 2>/dev/null || true
    awk -v n="$name" '
        function secs(t,   p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
        function took(line,   m) { return match(line, /<[0-9.]+>$/) ? substr(line, RSTART + 1, RLENGTH - 2) + 0 : 0 }
        # The wait that found the key: a poll returning with fd 0 readable; when
        # that poll began before the trace (strace shows it resumed, unnamed), the
        # read of the key that follows it.
        !start && /poll\(/ && /revents=POLLIN/ && /fd=0, revents/ { start = secs($1) + took($0); next }
        !start && /^[0-9:.]+ read\(0,/ { start = secs($1); next }
        start && /^[0-9:.]+ write\(1,/ { end = secs($1) + took($0); bytes += $NF ~ /^</ ? $(NF - 1) : $NF; next }
        # The redraw is over when the program waits again (its poll, on the
        # terminal and its signal descriptor).
        start && end && /poll\(/ && /\], 2, [0-9]+\)/ { exit }
        END {
            if (!start || !end) { printf "  %-22s (no key or no redraw seen in the trace)\n", n; exit }
            printf "  %-22s %6.2f ms from the key to the last write of the redraw\n", n, 1000 * (end - start)
        }' "$trace"
}

start_fragdeck
wait_for "Page 1 of 1"
pid=$(pane_pid)
: > "$output"
tm pipe-pane -o -t "$TARGET" "cat >> '$output'"

echo "Idle cost, ${IDLE_SECONDS} s per screen (CPU from $CPU_SOURCE; wakes = voluntary context switches)"
measure_idle "main menu"
tm send-keys -t "$TARGET" Insert
wait_for "Enter Modem Name"
measure_idle "modem list entry"
tm send-keys -t "$TARGET" Escape  # an empty answer cancels: a restart
wait_for "Page 1 of 1"
tm send-keys -t "$TARGET" F1
wait_for "[F9] Run SETUP"
measure_idle "configuration screen"
tm send-keys -t "$TARGET" C-w
wait_for "[ESC] Close Window"
measure_idle "PWAD picker"
tm send-keys -t "$TARGET" Escape
wait_for_gone() { local d=$(($(date +%s) + 20)); while screen_text | grep -qF -- "$1"; do [ "$(date +%s)" -lt "$d" ] || exit 1; sleep 0.01; done; }
wait_for_gone "[ESC] Close Window"
tm send-keys -t "$TARGET" Escape
wait_for "Do you wish to exit ? (Y/N)"
measure_idle "confirmation window"
tm send-keys -t "$TARGET" n
wait_for "Page 1 of 1"
tm send-keys -t "$TARGET" F1
wait_for "[F9] Run SETUP"
tm send-keys -t "$TARGET" F10
wait_for "stand-in: the game would start with:"
tm send-keys -t "$TARGET" Enter
wait_for "Press any key to continue"
measure_idle "GameHop prompt"
tm send-keys -t "$TARGET" Enter
wait_for "Page 1 of 1"

echo "Key to screen, inside the program (strace -tt -T; an upper bound)"
sleep 1.2
key_latency "F5 edit box" F5 "Page 1 of 1"
tm send-keys -t "$TARGET" Escape
sleep 0.5
b0=$(stat -c %s "$output")
key_latency "F1 configuration" F1 "[F9] Run SETUP"
b1=$(stat -c %s "$output")
key_latency "CTRL-W picker" C-w "[ESC] Close Window"
key_latency "ESC picker closes" Escape "[F9] Run SETUP"
key_latency "ESC confirmation" Escape "Do you wish to exit ? (Y/N)"
printf '  terminal output for F1: %d bytes\n' "$((b1 - b0))"
echo "  (ESC alone is a key only after the 25 ms ESC delay, in which an Alt chord would go on)"
