#!/usr/bin/env bash
# What FragDeck, GameHop and the DOOM adapter add to the start of a real game,
# on top of the engine's own start-up.
#
# Method. A demo game directory with the adapters (tools/make_demo_dir.sh
# --adapters) and FragDeck in tmux on its configuration screen; the engine is
# chocolate-doom, headless (SDL dummy drivers, -nosound -nomusic -nogui), behind
# a wrapper (FRAGDECK_ENGINE) that notes the time it starts, runs the engine with
# line-buffered output, and notes the time of the engine's first output line and
# of its last start-up line ("ST_Init", just before the first frame is drawn).
# The engine is ended there, which ends the round.
#
# One round through FragDeck: the time of F10 on the configuration screen, then
# the engine's start, first line and last start-up line, each counted from F10.
# One round alone: the same wrapper started directly with the same arguments the
# adapter gave the engine, counted from its start. The overhead is the
# difference of the medians of ROUNDS rounds (default 5): F10 to the engine's
# start (FragDeck writes the hand-over file and chains to GameHop, GameHop runs
# DOOM through its command check, the adapter chooses the IWAD and prepares the
# configuration), and F10 to the last start-up line against the engine alone.
# Wall-clock; the screen is polled every 5 ms only between rounds, never during one.
#
#   bench/real_game_overhead.sh   (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/private_net_lib.sh"
skip_adapters_without_private_net
source "$(dirname "$0")/tmux_lib.sh"

ROUNDS=${ROUNDS:-5}
ENGINE=/usr/games/chocolate-doom
if [ ! -x "$ENGINE" ] || [ ! -f /usr/share/games/doom/freedoom1.wad ]; then
    echo "skipped: chocolate-doom or freedoom is not installed (sudo apt-get install chocolate-doom freedoom)"
    exit 0
fi

game="$WORK/real"
"$REPO/tools/make_demo_dir.sh" --adapters "$BIN" "$game" >/dev/null
rm -f "$game"/DEMO*.LMP

marks="$WORK/marks"
# The wrapper: start time, then the engine's output line by line; the first line
# and the last start-up line get their times. The engine's arguments are kept
# for the direct rounds.
cat > "$WORK/engine.sh" <<EOF
#!/bin/bash
echo "start \$(date +%s%N)" >> "$marks"
printf '%s\n' "\$@" > "$WORK/engine.args"
rm -f "$WORK/engine.out"; mkfifo "$WORK/engine.out"
stdbuf -oL -eL "$ENGINE" "\$@" > "$WORK/engine.out" 2>&1 &
engine=\$!
{
    IFS= read -r line && echo "first \$(date +%s%N)" >> "$marks"
    while IFS= read -r line; do
        case \$line in ST_Init*) echo "ready \$(date +%s%N)" >> "$marks"; break ;; esac
    done
} < "$WORK/engine.out"
kill \$engine 2>/dev/null
wait \$engine
exit 0
EOF
chmod 755 "$WORK/engine.sh"

mark() { sed -n "s/^$1 //p" "$marks" | tail -1; }
median() { sort -n | sed -n "$(((ROUNDS + 1) / 2))p"; }

env -u TMUX NAME=Bench SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    FRAGDECK_ENGINE="$WORK/engine.sh" FRAGDECK_ENGINE_ARGS="-nosound -nomusic -nogui" \
    tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" \
    new-session -d -s "$SOCKET" -x 80 -y 50 -c "$game" "exec '$BIN/fragdeck'"

through_start=() through_first=() through_ready=()
for ((i = 0; i < ROUNDS; i++)); do
    wait_for "Current Modem : "
    tm send-keys -t "$TARGET" F1
    wait_for "[F9] Run SETUP"
    : > "$marks"
    f10=$(now_ns)
    tm send-keys -t "$TARGET" F10
    wait_for "Press any key to continue"
    grep -q '^ready ' "$marks" || { echo "the engine did not start up:" >&2; screen_text >&2; exit 1; }
    through_start+=($((($(mark start) - f10) / 1000)))
    through_first+=($((($(mark first) - f10) / 1000)))
    through_ready+=($((($(mark ready) - f10) / 1000)))
    clear_normal_screen
    tm send-keys -t "$TARGET" Enter
done

mapfile -t args < "$WORK/engine.args"
alone_start=() alone_first=() alone_ready=()
for ((i = 0; i < ROUNDS; i++)); do
    : > "$marks"
    t0=$(now_ns)
    (cd "$game" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$WORK/engine.sh" "${args[@]}" >/dev/null)
    alone_start+=($((($(mark start) - t0) / 1000)))
    alone_first+=($((($(mark first) - t0) / 1000)))
    alone_ready+=($((($(mark ready) - t0) / 1000)))
done

ms() { printf '%d.%d' $(($1 / 1000)) $((($1 % 1000) / 100)); }
m() { printf '%s\n' "$@" | median; }
ts=$(m "${through_start[@]}") tf=$(m "${through_first[@]}") tr=$(m "${through_ready[@]}")
as=$(m "${alone_start[@]}") af=$(m "${alone_first[@]}") ar=$(m "${alone_ready[@]}")
echo "medians of $ROUNDS rounds, milliseconds from F10 (through FragDeck) or from the start (engine alone):"
echo "  engine process started:  $(ms "$ts") through FragDeck, $(ms "$as") alone"
echo "  first output line:       $(ms "$tf") through FragDeck, $(ms "$af") alone"
echo "  start-up done (ST_Init): $(ms "$tr") through FragDeck, $(ms "$ar") alone"
echo "overhead of FragDeck, GameHop and the adapter: $(ms $((tr - ar))) ms to the first frame" \
    "($(ms $((ts - as))) ms before the engine starts)"
