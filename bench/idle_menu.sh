#!/usr/bin/env bash
# What an idle FragDeck costs, and how fast it answers a key.
#
# FragDeck is started in a demo game directory in a detached tmux terminal of
# 80x50 and left on its main menu for IDLE_SECONDS (default 20). Measured:
#   - processor use as a percentage of one core: the process's CPU time over the
#     wall time of the idle period (see bench/tmux_lib.sh for the source);
#   - bytes written to the terminal per second over the same period, copied by
#     `tmux pipe-pane` into a file and counted (the clock of the status line and
#     the tribute line are all that should change);
#   - key response: F5 is sent and the time until the edit box has cleared the
#     common directory's value on row 21 is taken, then ESC ends the box; repeated
#     KEY_ROUNDS times (default 10). Polling goes through `tmux capture-pane`, so
#     each figure is an upper bound that includes up to one capture's cost, which
#     is measured and shown beside it.
#
#   bench/idle_menu.sh            (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/tmux_lib.sh"

IDLE_SECONDS=${IDLE_SECONDS:-20}
KEY_ROUNDS=${KEY_ROUNDS:-10}

start_fragdeck
wait_for "Current Modem : "
wait_for "Page 1 of 1"
pid=$(pane_pid)
sleep 1  # let the first full draw leave the terminal

output="$WORK/terminal-output"
: > "$output"
tm pipe-pane -o -t "$TARGET" "cat >> '$output'"
sleep 0.2

cpu0=$(cpu_ns "$pid")
wall0=$(now_ns)
bytes0=$(stat -c %s "$output")
sleep "$IDLE_SECONDS"
cpu1=$(cpu_ns "$pid")
wall1=$(now_ns)
bytes1=$(stat -c %s "$output")

wall=$((wall1 - wall0))
cpu=$((cpu1 - cpu0))
cpu_percent=$(awk -v c="$cpu" -v w="$wall" 'BEGIN { printf "%.2f", 100 * c / w }')
bytes_per_second=$(awk -v b="$((bytes1 - bytes0))" -v w="$wall" 'BEGIN { printf "%.0f", b * 1e9 / w }')

# The cost of one poll, to read the key figures against.
c0=$(now_ns)
for _ in 1 2 3 4 5 6 7 8 9 10; do screen_row 21 >/dev/null; done
capture_cost=$((($(now_ns) - c0) / 10))

latencies=()
for ((round = 1; round <= KEY_ROUNDS; round++)); do
    start=$(now_ns)
    tm send-keys -t "$TARGET" F5
    deadline=$(($(date +%s) + 10))
    # The value area of row 21 is blanked for the box: the directory goes.
    until ! screen_row 21 | grep -qF 'C:\'; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "the edit box did not appear" >&2
            screen_text >&2
            exit 1
        fi
    done
    latencies+=($(($(now_ns) - start)))
    tm send-keys -t "$TARGET" Escape
    wait_for "Page 1 of 1"
    until screen_row 21 | grep -qF 'C:\'; do sleep 0.005; done
    sleep 0.2
done
sorted=($(printf '%s\n' "${latencies[@]}" | sort -n))
median=${sorted[$((${#sorted[@]} / 2))]}
worst=${sorted[$((${#sorted[@]} - 1))]}

echo "FragDeck idle on the main menu (80x50, ${IDLE_SECONDS} s; CPU from $CPU_SOURCE)"
printf '  processor use          : %s %% of one core (%s ms CPU in %s ms)\n' \
    "$cpu_percent" "$(ms "$cpu")" "$(ms "$wall")"
printf '  terminal output        : %s bytes/s (%d bytes)\n' "$bytes_per_second" "$((bytes1 - bytes0))"
printf '  key to edit box (F5)   : median %s ms, worst %s ms over %d rounds (one poll costs %s ms)\n' \
    "$(ms "$median")" "$(ms "$worst")" "$KEY_ROUNDS" "$(ms "$capture_cost")"
