#!/usr/bin/env bash
# What the two QuickModem screens cost while nothing happens.
#
# A virtual modem (build/bin/vmodem) is started on a line in a temporary
# place and FragDeck, on an 80x50 tmux terminal, uses it as COM2. Measured, for
# IDLE_SECONDS each (default 10), as a percentage of one core (CPU time of the
# process over the wall time; see bench/tmux_lib.sh for the source):
#   - the answering screen (main menu F4), waiting for a call that never comes;
#   - the calling screen (configuration screen, CTRL-T, F8) after its dial has
#     failed (no phone book: NO CARRIER), polling on until ESC.
# Both wait on the line and the keyboard and wake only for the spinner and the
# clock, so each should stay well under 1 %.
#
#   bench/quickmodem_idle.sh      (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

IDLE_SECONDS=${IDLE_SECONDS:-10}

if [ ! -x "$BIN/vmodem" ]; then
    echo "$BIN/vmodem is missing: run 'make build' first" >&2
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

export FRAGDECK_COM2="$WORK/modem"
start_fragdeck
wait_for "Current Modem : "
pid=$(pane_pid)

# Processor use over the idle time, as a percentage of one core.
idle_cpu() {
    sleep 1  # the screen settles
    local cpu0 wall0 cpu1 wall1
    cpu0=$(cpu_ns "$pid")
    wall0=$(now_ns)
    sleep "$IDLE_SECONDS"
    cpu1=$(cpu_ns "$pid")
    wall1=$(now_ns)
    awk -v c="$((cpu1 - cpu0))" -v w="$((wall1 - wall0))" \
        'BEGIN { printf "%.2f %% of one core (%.1f ms CPU in %.1f ms)", 100 * c / w, c / 1e6, w / 1e6 }'
}

tm send-keys -t "$TARGET" F4
wait_for "Waiting for QuickModem Packet"
answering=$(idle_cpu)

tm send-keys -t "$TARGET" Escape
wait_for "Current Modem : "
tm send-keys -t "$TARGET" F1
wait_for "[F9] Run SETUP"
tm send-keys -t "$TARGET" C-t
wait_for "[F8] Send QuickModem Info"
tm send-keys -t "$TARGET" F8
wait_for "Dialing DOOM Ruvazuvu"
calling=$(idle_cpu)

echo "FragDeck on its QuickModem screens (80x50, ${IDLE_SECONDS} s each; CPU from $CPU_SOURCE)"
echo "  answering, waiting for a call : $answering"
echo "  calling, after a failed dial  : $calling"
