#!/usr/bin/env bash
# What the DOOM adapter adds to the start of a game, beside the engine's own
# start-up.
#
# Method. The adapter's own work (reading the switches, ADAPTER.CFG, choosing the
# IWAD and reading its directory, preparing the engine's configuration, starting
# the engine, writing DEFAULT.CFG afterwards) is timed with a do-nothing engine
# (FRAGDECK_ENGINE=/bin/true) against /bin/true started directly: the difference
# of the medians of ROUNDS runs (default 20) is the adapter's overhead, wall-clock.
# For scale, the engine's own start-up and shut-down is timed too, headless, with
# a timed playback of the IWAD's first demo (-timedemo DEMO1: start-up, a few
# hundred tics as fast as the machine goes, end), through the adapter and without
# it; skipped when chocolate-doom or freedoom is not installed.
#
#   bench/adapter_overhead.sh     (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)
set -euo pipefail
source "$(dirname "$0")/private_net_lib.sh"
skip_adapters_without_private_net

bin=${FRAGDECK_BIN_DIR:-$(dirname "$0")/../build/bin}
bin=$(cd "$bin" && pwd)
ROUNDS=${ROUNDS:-20}
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
cd "$game"
printf 'sfx_volume\t\t8\r\n' > DEFAULT.CFG

# Milliseconds of one run of the command given.
run_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
# The median of ROUNDS runs, in milliseconds.
median_ms() {
    local times=() i
    for ((i = 0; i < ROUNDS; i++)); do times+=("$(run_ms "$@")"); done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((ROUNDS + 1) / 2))p"
}

plain=$(median_ms /bin/true)
# The dummy video driver stands for the display the adapter asks for first.
adapted=$(SDL_VIDEODRIVER=dummy FRAGDECK_ENGINE=/bin/true median_ms "$bin/doom_adapter" -DEVPARM -WARP 1 1 -SKILL 4)
echo "adapter overhead: $((adapted - plain)) ms (median of $ROUNDS: $adapted ms with the adapter, $plain ms without)"

if [ -x /usr/games/chocolate-doom ] && [ -f /usr/share/games/doom/freedoom1.wad ]; then
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    ROUNDS=${ENGINE_ROUNDS:-3}
    printf 'show_endoom 0\n' > EXTRA.CFG
    engine=$(median_ms /usr/games/chocolate-doom -iwad /usr/share/games/doom/freedoom1.wad \
        -config ENGINE.CFG -extraconfig EXTRA.CFG -nosound -nomusic -nogui -timedemo DEMO1)
    through=$(FRAGDECK_ENGINE_ARGS="-nosound -nomusic -nogui -timedemo DEMO1" \
        median_ms "$bin/doom_adapter" -DEVPARM)
    echo "engine start, timed demo and end: $engine ms alone, $through ms through the adapter (median of $ROUNDS)"
else
    echo "engine figures skipped: chocolate-doom or freedoom is not installed"
fi
