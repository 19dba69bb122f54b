#!/usr/bin/env bash
# Processor time of one whole game round trip: F10 on the configuration screen
# -> FragDeck builds the command, logs it, writes QUICKNET.DAT and chains to
# GameHop -> GameHop runs the stand-in game -> a key -> "Press any key to
# continue" -> a key -> FragDeck starts afresh and shows its main menu.
# Target: under 50 ms of our own processor time.
#
# Method. FragDeck, GameHop and FragDeck again are one process (exec keeps the
# pid), so its CPU time (bench/tmux_lib.sh) accumulates across the chain; the
# stand-in game is a child and is not counted. The trip is cut into phases at
# the points where the screen shows that a program waits for a key, and the
# script presses that key as soon as it sees it:
#   launch   F10 sent -> the stand-in game's text is on the screen
#   back     key to the game -> GameHop's "Press any key to continue"
#   restart  key to GameHop -> the main menu complete ("Page 1 of 1")
# Nothing is subtracted: the figure is the whole CPU time of the three phases,
# an upper bound. It includes the idle passes while the start-up's mandated
# one-second pause runs and while this script's polling (a few ms a poll) has
# not yet seen a prompt. Those idle costs are shown beside it for judgement:
# FragDeck's idle rate on the main menu and GameHop's on its prompt (each held
# IDLE_SAMPLE seconds, default 2, after the measured rounds). The restart phase
# shows that the pause costs less than the menu's idle rate would suggest, so
# that rate is not subtracted either.
# ROUNDS round trips (default 5) are made; the median and the worst are shown.
#
#   bench/round_trip.sh           (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

ROUNDS=${ROUNDS:-5}
IDLE_SAMPLE=${IDLE_SAMPLE:-2}

start_fragdeck
wait_for "Page 1 of 1"
pid=$(pane_pid)

open_configuration() {
    tm send-keys -t "$TARGET" F1
    wait_for "[F9] Run SETUP"
}

# One round trip from the configuration screen; sets launch, back, restart
# (CPU ns) and restart_wall (ns). With a number of seconds, GameHop is left on
# its prompt that long and its idle rate is set (ns per s).
round_trip() {
    local hold=${1:-0} c0 c1 c2 c3 c4 w3 w4
    c0=$(cpu_ns "$pid")
    tm send-keys -t "$TARGET" F10
    wait_for "stand-in: the game would start with:"
    c1=$(cpu_ns "$pid")
    tm send-keys -t "$TARGET" Enter
    wait_for "Press any key to continue"
    c2=$(cpu_ns "$pid")
    if [ "$hold" != 0 ]; then
        sleep "$hold"
        gamehop_idle=$((($(cpu_ns "$pid") - c2) / hold))
        c2=$(cpu_ns "$pid")
    fi
    clear_normal_screen
    w3=$(now_ns)
    c3=$(cpu_ns "$pid")
    tm send-keys -t "$TARGET" Enter
    wait_for "Page 1 of 1"
    c4=$(cpu_ns "$pid")
    w4=$(now_ns)
    launch=$((c1 - c0))
    back=$((c2 - c1))
    restart=$((c4 - c3))
    restart_wall=$((w4 - w3))
}

# FragDeck's idle rate on the main menu (ns of CPU per second).
sample_menu_idle() {
    local c0 w0
    sleep 0.5
    c0=$(cpu_ns "$pid")
    w0=$(now_ns)
    sleep "$IDLE_SAMPLE"
    menu_idle=$((($(cpu_ns "$pid") - c0) * 1000000000 / ($(now_ns) - w0)))
}

totals=()
details=()
for ((round = 1; round <= ROUNDS; round++)); do
    open_configuration
    round_trip
    total=$((launch + back + restart))
    totals+=("$total")
    details+=("$(printf 'round %d: launch %s ms + back to GameHop %s ms + restart %s ms (%s ms wall, with the 1 s pause) = %s ms' \
        "$round" "$(ms "$launch")" "$(ms "$back")" "$(ms "$restart")" "$(ms "$restart_wall")" \
        "$(ms "$total")")")
    sleep 0.3
done
open_configuration
round_trip "$IDLE_SAMPLE"
sample_menu_idle

sorted=($(printf '%s\n' "${totals[@]}" | sort -n))
median=${sorted[$((${#sorted[@]} / 2))]}
worst=${sorted[$((${#sorted[@]} - 1))]}

echo "Round trip F10 -> game -> GameHop -> main menu (CPU from $CPU_SOURCE)"
printf '  %s\n' "${details[@]}"
printf '  idle rates (reference) : FragDeck main menu %s ms CPU per s, GameHop prompt %s ms CPU per s\n' \
    "$(ms "$menu_idle")" "$(ms "$gamehop_idle")"
verdict="within"
[ "$median" -lt 50000000 ] || verdict="OVER"
printf '  round trip CPU         : median %s ms, worst %s ms over %d rounds (target < 50 ms: %s)\n' \
    "$(ms "$median")" "$(ms "$worst")" "$ROUNDS" "$verdict"
