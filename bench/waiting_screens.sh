#!/usr/bin/env bash
# What FragDeck's waiting screens with a spinner cost while nothing happens,
# side by side with a plain curses program that shows the same.
#
# Each screen is held IDLE_SECONDS (default 20) on an 80x50 tmux terminal, and
# measured over that time:
#   - processor use as a percentage of one core (see bench/tmux_lib.sh);
#   - wake-ups a second: the voluntary context switches of /proc/<pid>/status;
#   - bytes and write() calls a second: wchar and syscw of /proc/<pid>/io (on an
#     idle screen the program writes to nothing but the terminal).
# Screens:
#   - anchor: build/bin/waiting_anchor, a plain curses program of the same 80x50
#     screen that turns a spinner every 55 ms, rewrites the clock and the free
#     memory every second and a line every 5 s, one refresh a beat;
#   - floor: the same program with --beat-only, which only wakes on the beat and
#     writes the spinner's frame (4 bytes at most): the least the beat costs here;
#   - QuickNet F3, waiting for a packet in an empty common directory (F:\,
#     mapped with FRAGDECK_DRIVE_F);
#   - QuickModem F4, answering, waiting for a call that never comes, on a
#     virtual modem (build/bin/vmodem) used as COM2;
#   - QuickModem calling (configuration screen, CTRL-T, F8) after its dial has
#     failed (no phone book: NO CARRIER), polling on until ESC.
# The three FragDeck screens share the design's beat, the spinner turning 18
# times a second; goal: at most 0.15 % of a core and 250 bytes a second each.
# QuickNet also searches the directory on each beat: its difference from the
# answering screen is shown as the search's share.
#
# COMPARE_BIN_DIR names a second build (an older one, say) whose FragDeck is
# measured the same way in the same run, for figures before and after a change.
#
#   bench/waiting_screens.sh      (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

IDLE_SECONDS=${IDLE_SECONDS:-20}

for program in vmodem waiting_anchor; do
    if [ ! -x "$BIN/$program" ]; then
        echo "$BIN/$program is missing: run 'make build' first" >&2
        exit 1
    fi
done
if [ ! -r /proc/self/io ]; then
    echo "/proc/<pid>/io is missing (a kernel without task I/O accounting)" >&2
    exit 1
fi

"$BIN/vmodem" "$WORK/modem" 2>"$WORK/vmodem.log" &
modem_pid=$!
stop_modem() {
    kill "$modem_pid" 2>/dev/null || true
    wait "$modem_pid" 2>/dev/null || true
    cleanup
}
trap stop_modem EXIT
for _ in $(seq 100); do [ -L "$WORK/modem" ] && break; sleep 0.05; done

SHARE="$WORK/share"
mkdir -p "$SHARE"
printf '"F:\\","AT&K0","ATZH0","COM2:","ATDT5551234","BENCH MODEM"\r\n' > "$WORK/game/FRAGDECK.DAT"

io_field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/io"; }
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# Holds the screen of process $2 IDLE_SECONDS and prints one line of figures for it.
# The CPU share goes to cpu_share too, for the search's share.
measure() {
    local name=$1 pid=$2 c0 v0 b0 s0 w0 c1 v1 b1 s1 w1
    sleep 1  # the screen settles
    c0=$(cpu_ns "$pid"); v0=$(wakeups "$pid"); b0=$(io_field "$pid" wchar)
    s0=$(io_field "$pid" syscw); w0=$(now_ns)
    sleep "$IDLE_SECONDS"
    c1=$(cpu_ns "$pid"); v1=$(wakeups "$pid"); b1=$(io_field "$pid" wchar)
    s1=$(io_field "$pid" syscw); w1=$(now_ns)
    cpu_share=$(awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) 'BEGIN { printf "%.3f", 100 * c / w }')
    awk -v n="$name" -v c=$((c1 - c0)) -v v=$((v1 - v0)) -v b=$((b1 - b0)) -v s=$((s1 - s0)) \
        -v w=$((w1 - w0)) 'BEGIN {
        t = w / 1e9
        printf "  %-34s %6.3f %% core %6.1f wakes/s %6.0f bytes/s %5.1f writes/s\n",
            n, 100 * c / w, v / t, b / t, s / t }'
}

# Starts the program $1 (with the option $2, if any) on its own 80x50 terminal in
# the game directory.
start_program() {
    # The last program's terminal goes first, its server with it: a new session
    # must not reach a server that is still on its way out.
    tm kill-server >/dev/null 2>&1 || true
    for _ in $(seq 100); do tm has-session >/dev/null 2>&1 || break; sleep 0.05; done
    env -u TMUX NAME=Bench FRAGDECK_DRIVE_F="$SHARE" FRAGDECK_COM2="$WORK/modem" \
        tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" \
        new-session -d -s "$SOCKET" -x 80 -y 50 -c "$WORK/game" "exec '$1' ${2:-}"
}

# The key $3 opens a screen that shows the text $2; it is measured as "$label $1",
# then ESC takes FragDeck back to its main menu.
measure_screen() {
    local name=$1 text=$2 key=$3
    tm send-keys -t "$TARGET" "$key"
    wait_for "$text"
    measure "$label $name" "$pid"
    tm send-keys -t "$TARGET" Escape
    wait_for "Current Modem : "
}

# The three FragDeck screens of the build in directory $1, labelled $2.
fragdeck_screens() {
    local bin=$1 label=$2 pid quicknet
    start_program "$bin/fragdeck"
    wait_for "Current Modem : "
    pid=$(pane_pid)
    measure_screen "QuickNet F3" "Waiting for QuickNet master to configure" F3
    quicknet=$cpu_share
    measure_screen "QuickModem F4, answering" "Waiting for QuickModem Packet" F4
    awk -v q="$quicknet" -v a="$cpu_share" -v n="$label" 'BEGIN {
        printf "  %-34s %6.3f %% core (QuickNet F3 less the answering screen)\n",
            n " directory search", q - a }'
    tm send-keys -t "$TARGET" F1
    wait_for "[F9] Run SETUP"
    tm send-keys -t "$TARGET" C-t
    wait_for "[F8] Send QuickModem Info"
    measure_screen "QuickModem calling" "Dialing DOOM Ruvazuvu" F8
}

echo "Waiting screens, ${IDLE_SECONDS} s each on 80x50 (CPU from $CPU_SOURCE; wakes = voluntary context switches)"
start_program "$BIN/waiting_anchor"
wait_for "Waiting for QuickNet master to configure"
measure "anchor (plain curses program)" "$(pane_pid)"
start_program "$BIN/waiting_anchor" --beat-only
sleep 0.5
measure "floor (the beat alone, no curses)" "$(pane_pid)"
fragdeck_screens "$BIN" "FragDeck"
if [ -n "${COMPARE_BIN_DIR:-}" ]; then
    fragdeck_screens "$(realpath -m "$COMPARE_BIN_DIR")" "compared"
fi
