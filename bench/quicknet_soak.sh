#!/usr/bin/env bash
# QuickNet game after game: two FragDecks, each on a machine of its own (a
# network namespace on one bridge, made here inside the script's private
# namespace), with the game adapters onto the real engine, headless, sharing one
# directory as F:. ROUNDS games (default 5) in a row, nothing restarted by hand:
# the odd ones a game for two that ends when both recordings are full, the even
# ones a game for three that only these two reach, which ends after the wait
# (FRAGDECK_NET_WAIT, 10 s here). After each game both are back on their main
# menus, and the script counts what was left behind on each machine: processes
# besides FragDeck itself, and UDP ports bound.
# Exit status 0 when every game ended by itself and left nothing, 1 otherwise.
#
#   bench/quicknet_soak.sh        (after `make build`; needs chocolate-doom and freedoom)

source "$(dirname "$0")/private_net_lib.sh"
skip_adapters_without_private_net
source "$(dirname "$0")/tmux_lib.sh"

ROUNDS=${ROUNDS:-5}
command -v ss >/dev/null || { echo "ss (iproute2) is missing" >&2; exit 1; }
if [ ! -x /usr/games/chocolate-doom ] || [ ! -e /usr/share/games/doom/freedoom1.wad ]; then
    echo "$(basename "$0"): skipped, chocolate-doom or freedoom is not installed"
    exit 0
fi

# The machines: master and alice, on a bridge of their own.
lab="fdksoak-$$"
machines=(master alice)
teardown() {
    for m in "${machines[@]}"; do
        for pid in $(ip netns pids "$lab-$m" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns del "$lab-$m" 2>/dev/null || true
    done
    ip link del soakbr 2>/dev/null || true
    cleanup
}
trap teardown EXIT
ip link add soakbr type bridge && ip link set soakbr up
n=0
for m in "${machines[@]}"; do
    n=$((n + 1))
    ip netns add "$lab-$m"
    ip link add "soak$n" type veth peer name lan0 netns "$lab-$m"
    ip link set "soak$n" master soakbr up
    ip -n "$lab-$m" link set lo up
    ip -n "$lab-$m" addr add "198.18.0.$n/24" brd + dev lan0
    ip -n "$lab-$m" link set lan0 up
done

SHARE="$WORK/share"
mkdir -p "$SHARE"
key=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
for m in "${machines[@]}"; do
    dir="$WORK/$m"
    "$REPO/tools/make_demo_dir.sh" --adapters "$BIN" "$dir" >/dev/null
    printf '"F:\\\\","AT&K0","ATZH0","COM2:","ATDT5551234","BENCH MODEM"\r\n' > "$dir/FRAGDECK.DAT"
    env -u TMUX NAME="$m" FRAGDECK_DRIVE_F="$SHARE" FRAGDECK_GAME_KEY="$key" FRAGDECK_NET_WAIT=10 \
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        FRAGDECK_ENGINE_ARGS="-nosound -nomusic -nogui -record SOAK -maxdemo 1" \
        tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s "$m" -x 80 -y 50 -c "$dir" \
        "exec ip netns exec $lab-$m '$BIN/fragdeck'"
done
screen_of() { tm capture-pane -p -J -S - -t "$1:0.0"; }
wait_on() {
    local m=$1 text=$2 deadline=$(($(date +%s) + ${3:-30}))
    until screen_of "$m" | grep -qF -- "$text"; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "$m never showed: $text" >&2
            screen_of "$m" >&2
            exit 1
        fi
        sleep 0.1
    done
}
clear_pane() {
    printf '\033[H\033[2J\033[3J' > "$(tm display-message -p -t "$1:0.0" '#{pane_tty}')"
    tm clear-history -t "$1:0.0"
}
# What runs on a machine besides FragDeck (the pane's process), and its UDP ports.
leftover_processes() {
    local fragdeck count=0
    fragdeck=$(tm display-message -p -t "$1:0.0" '#{pane_pid}')
    for pid in $(ip netns pids "$lab-$1"); do [ "$pid" = "$fragdeck" ] || count=$((count + 1)); done
    echo "$count"
}
bound_ports() { ip netns exec "$lab-$1" ss -Hua | wc -l; }

status=0
echo "QuickNet soak: $ROUNDS games in a row on two machines and one share"
for ((round = 1; round <= ROUNDS; round++)); do
    players=2 down="Down"
    if [ $((round % 2)) -eq 0 ]; then players=3 down="Down Down"; fi
    for m in "${machines[@]}"; do wait_on "$m" "Current Modem : "; done
    tm send-keys -t alice:0.0 F3
    wait_on alice "Waiting for QuickNet master to configure"
    start=$(now_ns)
    tm send-keys -t master:0.0 F1
    wait_on master "[F9] Run SETUP"
    # shellcheck disable=SC2086
    tm send-keys -t master:0.0 $down Space
    sleep 0.3
    tm send-keys -t master:0.0 F5 F8
    for m in "${machines[@]}"; do wait_on "$m" "Press any key to continue" 90; done
    took=$(ms $(($(now_ns) - start)))  # from F8 to both GameHop prompts
    how="recordings full"
    [ "$players" = 2 ] || how="$(screen_of master | grep -o '1 of 3 players never came' || echo '?')"
    for m in "${machines[@]}"; do
        clear_pane "$m"
        tm send-keys -t "$m:0.0" Enter
    done
    for m in "${machines[@]}"; do wait_on "$m" "Current Modem : "; done
    left=""
    for m in "${machines[@]}"; do
        p=$(leftover_processes "$m") u=$(bound_ports "$m")
        left="$left $m: $p processes, $u UDP ports;"
        [ "$p" = 0 ] && [ "$u" = 0 ] || status=1
    done
    printf '  game %d, for %d: %8s ms from F8 to both prompts (%s); back on both menus; left:%s\n' \
        "$round" "$players" "$took" "$how" "$left"
done
exit "$status"
