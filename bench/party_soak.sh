#!/usr/bin/env bash
# A LAN party, game after game: two players, each a FragDeck in a game
# directory and a tmux session of its own, on a machine of its own (a network
# namespace on one bridge, made here inside the script's private namespace),
# sharing one directory as F: and each with a virtual modem on COM2 that calls
# the other's over the bridge (555-1234 in each phone book). The game adapters
# run the real engine, headless, recording a one-kilobyte demo, so that every
# game ends by itself once both recordings are full.
#
# ROUNDS pairs of games (default 5, so ten games), each pair a QuickNet game for
# two (the waiting player F3, the master F1, two players, F8) and a QuickModem
# game (the answering player F4, the caller F1, CTRL-T to the modem link, F8);
# the two players swap roles from one pair to the next. Nothing is restarted:
# every game starts from the main menus the last one came back to, on the same
# FragDeck processes, the same modems and the same share.
#
# After each game, with both players back on their main menus, it takes:
#   - the game's time, from F8 to both GameHop prompts;
#   - how it ended: both recordings rewritten during the game and no adapter
#     complaint on either screen;
#   - what was left behind on each machine: processes in its namespace or
#     working in its game directory, besides FragDeck and the modem; UDP ports
#     bound in its namespace;
#   - each modem's call state, without touching its line (FragDeck's to use):
#     the last call event in the modem's log (a call answered or connected and
#     not hung up since, nor by the other side, is still up) and the TCP
#     connections in its namespace other than its listener (TIME-WAIT aside).
# A game that does not reach both prompts within GAME_BOUND seconds ends the
# run at once. Exit status 0 when every game ended by itself and left nothing,
# 1 otherwise.
#
#   bench/party_soak.sh      (after `make build`; needs chocolate-doom and freedoom)

source "$(dirname "$0")/private_net_lib.sh"
skip_adapters_without_private_net
source "$(dirname "$0")/tmux_lib.sh"

ROUNDS=${ROUNDS:-5}
GAME_BOUND=120
command -v ss >/dev/null || { echo "ss (iproute2) is missing" >&2; exit 1; }
if [ ! -x /usr/games/chocolate-doom ] || [ ! -e /usr/share/games/doom/freedoom1.wad ]; then
    echo "$(basename "$0"): skipped, chocolate-doom or freedoom is not installed"
    exit 0
fi
[ -x "$BIN/vmodem" ] || { echo "$BIN/vmodem is missing: run 'make build' first" >&2; exit 1; }

# The machines, on a bridge of their own; the namespaces' names are global.
lab="fdkparty-$$"
machines=(ann bob)
declare -A address modem_pid fragdeck_pid
teardown() {
    # The modems first, by their ids, so that they take their lines away.
    for pid in "${modem_pid[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for m in "${machines[@]}"; do
        for pid in $(ip netns pids "$lab-$m" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns del "$lab-$m" 2>/dev/null || true
    done
    ip link del partybr 2>/dev/null || true
    cleanup
}
trap teardown EXIT
ip link add partybr type bridge && ip link set partybr up
n=0
for m in "${machines[@]}"; do
    n=$((n + 1))
    address[$m]="198.18.0.$n"
    ip netns add "$lab-$m"
    ip link add "party$n" type veth peer name lan0 netns "$lab-$m"
    ip link set "party$n" master partybr up
    ip -n "$lab-$m" link set lo up
    ip -n "$lab-$m" addr add "${address[$m]}/24" brd + dev lan0
    ip -n "$lab-$m" link set lan0 up
done
other() { [ "$1" = "${machines[0]}" ] && echo "${machines[1]}" || echo "${machines[0]}"; }

# Each machine's modem takes calls on port 5001 of its address and finds the
# other's as 555-1234, the dial command of both FragDecks.
for m in "${machines[@]}"; do
    echo "555-1234 ${address[$(other "$m")]}:5001" > "$WORK/$m.phonebook"
    ip netns exec "$lab-$m" "$BIN/vmodem" --listen 5001 --bind "${address[$m]}" \
        --phonebook "$WORK/$m.phonebook" "$WORK/$m.line" 2> "$WORK/$m.modem.log" &
    modem_pid[$m]=$!
done
for m in "${machines[@]}"; do
    deadline=$(($(date +%s) + 10))
    until grep -q 'taking calls on' "$WORK/$m.modem.log"; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "$m's modem did not come up:" >&2
            cat "$WORK/$m.modem.log" >&2
            exit 1
        fi
        sleep 0.1
    done
done

SHARE="$WORK/share"
mkdir -p "$SHARE"
for m in "${machines[@]}"; do
    dir="$WORK/$m"
    "$REPO/tools/make_demo_dir.sh" --adapters "$BIN" "$dir" >/dev/null
    printf '"F:\\","AT&K0","ATZH0","COM2:","ATDT5551234","SOAK MODEM"\r\n' > "$dir/FRAGDECK.DAT"
    # A session's environment is the server's, which the first client set, but
    # for what -e gives it: each player's own goes there. The engine is
    # chocolate-doom, whose recordings end.
    env -u TMUX -u FRAGDECK_ENGINE -u FRAGDECK_IWAD -u FRAGDECK_NET_INTERFACES \
        FRAGDECK_DRIVE_F="$SHARE" FRAGDECK_NET_WAIT=30 FRAGDECK_SERIAL_WAIT=30 \
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        FRAGDECK_ENGINE_ARGS="-nosound -nomusic -nogui -record SOAK -maxdemo 1" \
        tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s "$m" -x 80 -y 50 -c "$dir" \
        -e NAME="$m" -e FRAGDECK_COM2="$WORK/$m.line" "exec ip netns exec $lab-$m '$BIN/fragdeck'"
    fragdeck_pid[$m]=$(tm display-message -p -t "$m:0.0" '#{pane_pid}')
done

screen_of() { tm capture-pane -p -J -S - -t "$1:0.0"; }
shows() { screen_of "$1" | grep -qF -- "$2"; }
wait_on() {
    local m=$1 text=$2 deadline=$(($(date +%s) + ${3:-30}))
    until shows "$m" "$text"; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "$m never showed: $text" >&2
            for n in "${machines[@]}"; do
                echo "-- $n's screen:" >&2
                screen_of "$n" | grep -v '^░*$' >&2
                echo "-- $n's modem:" >&2
                tail -20 "$WORK/$n.modem.log" >&2
            done
            exit 1
        fi
        sleep 0.1
    done
}
clear_pane() {
    printf '\033[H\033[2J\033[3J' > "$(tm display-message -p -t "$1:0.0" '#{pane_tty}')"
    tm clear-history -t "$1:0.0"
}
# The configuration screen, its link set to QuickNet or QuickModem.
configure() {
    local m=$1 link=$2
    tm send-keys -t "$m:0.0" F1
    wait_on "$m" "[F9] Run SETUP"
    # The link mode outlives a game; the key that sends names it.
    sleep 0.3
    shows "$m" "[F8] Send $link Info" || tm send-keys -t "$m:0.0" C-t
    wait_on "$m" "[F8] Send $link Info" 5
}

# What runs on a machine besides its FragDeck and its modem: in its namespace,
# or with its working directory in its game directory: how many, and their names.
leftover_processes() {
    local m=$1 pid names="" count=0
    local -A seen=()
    for pid in $(ip netns pids "$lab-$m") $(for p in /proc/[0-9]*; do
        case $(readlink "$p/cwd" 2>/dev/null) in "$WORK/$m" | "$WORK/$m"/*) echo "${p#/proc/}" ;; esac
    done); do
        [ "$pid" != "${fragdeck_pid[$m]}" ] && [ "$pid" != "${modem_pid[$m]}" ] || continue
        [ -z "${seen[$pid]:-}" ] && [ -e "/proc/$pid" ] || continue
        seen[$pid]=1
        count=$((count + 1))
        names="${names:+$names }$(cat "/proc/$pid/comm")"
    done
    echo "$count processes${names:+ ($names)}"
}
udp_ports() { ip netns exec "$lab-$1" ss -Hua | wc -l; }
# A modem's call as its log tells it, and its TCP connections besides the listener.
call_state() {
    local last
    last=$(grep -E '^vmodem: (answered|connected|hung up|the other side hung up|escape to command mode)$' \
        "$WORK/$1.modem.log" | tail -1 || true)
    case "$last" in
        "vmodem: answered" | "vmodem: connected" | "vmodem: escape to command mode") echo "call up" ;;
        "") echo "no call yet" ;;
        *) echo "no call (${last#vmodem: })" ;;
    esac
}
tcp_connections() { ip netns exec "$lab-$1" ss -Htn state connected exclude time-wait | wc -l; }
# The lines by which an adapter says a game did not end as played.
complaints='went dead|went silent|never came|never joined|did not|no answer from|called the game off|the game is off|was stopped|stopped before|ended the game before|unprotected|cannot|Initialization error'

status=0
declare -A times
total_left=0 total_ports=0 total_calls=0 failed_games=0
echo "Party soak: $((2 * ROUNDS)) games in a row, QuickNet and QuickModem in turn, on two machines, two modems and one share"
for ((round = 1; round <= ROUNDS; round++)); do
    first=${machines[$(((round - 1) % 2))]}
    second=$(other "$first")
    for kind in QuickNet QuickModem; do
        game=$((2 * round - 1))
        [ "$kind" = QuickNet ] || game=$((2 * round))
        for m in "${machines[@]}"; do wait_on "$m" "Current Modem : "; done
        stamp="$WORK/game-$game.start"
        touch "$stamp"
        if [ "$kind" = QuickNet ]; then
            roles="$first master, $second waits"
            tm send-keys -t "$second:0.0" F3
            wait_on "$second" "Waiting for QuickNet master to configure"
            configure "$first" QuickNet
            tm send-keys -t "$first:0.0" Down Space
            sleep 0.3
            tm send-keys -t "$first:0.0" F5
            sleep 0.3
        else
            roles="$first calls, $second answers"
            tm send-keys -t "$second:0.0" F4
            wait_on "$second" "Waiting for call"
            configure "$first" QuickModem
        fi
        start=$(now_ns)
        tm send-keys -t "$first:0.0" F8
        bound=$(($(date +%s) + GAME_BOUND))
        for m in "${machines[@]}"; do
            wait_on "$m" "Press any key to continue" $((bound - $(date +%s)))
        done
        took=$(ms $(($(now_ns) - start)))
        times[$kind]="${times[$kind]:-} $took"

        # How it ended: both recordings full, no complaint.
        how="recordings full"
        for m in "${machines[@]}"; do
            if [ ! "$WORK/$m/SOAK.lmp" -nt "$stamp" ]; then how="$m recorded nothing"; fi
            said=$(screen_of "$m" | grep -E -- "$complaints" | head -1 || true)
            if [ -n "$said" ]; then how="$m: $said"; fi
        done
        for m in "${machines[@]}"; do
            clear_pane "$m"
            tm send-keys -t "$m:0.0" Enter
        done
        for m in "${machines[@]}"; do wait_on "$m" "Current Modem : "; done

        # What is left once both are back.
        ok=1
        [ "$how" = "recordings full" ] || ok=0
        left=""
        for m in "${machines[@]}"; do
            if [ "$(tm display-message -p -t "$m:0.0" '#{pane_pid} #{pane_dead}')" != "${fragdeck_pid[$m]} 0" ] ||
                ! kill -0 "${modem_pid[$m]}" 2>/dev/null; then
                echo "$m's FragDeck or modem is no longer the one the soak started" >&2
                exit 1
            fi
            p=$(leftover_processes "$m") u=$(udp_ports "$m") c=$(call_state "$m") t=$(tcp_connections "$m")
            left="$left $m $p, $u UDP ports, $c, $t TCP connections;"
            total_left=$((total_left + ${p%% *})) total_ports=$((total_ports + u))
            [ "$p" = "0 processes" ] && [ "$u" = 0 ] && [ "$t" = 0 ] && [ "${c%% (*}" != "call up" ] || ok=0
            [ "${c%% (*}" != "call up" ] && [ "$t" = 0 ] || total_calls=$((total_calls + 1))
        done
        [ "$ok" = 1 ] || { status=1; failed_games=$((failed_games + 1)); }
        printf '  game %2d, %-10s (%s): %8s ms from F8 to both prompts, %s; back on both menus; left:%s%s\n' \
            "$game" "$kind" "$roles" "$took" "$how" "$left" "$([ "$ok" = 1 ] || echo ' FAILED')"
    done
done

summary() {
    # shellcheck disable=SC2086
    printf '%s\n' $1 | sort -n | awk '{ t[NR] = $1; sum += $1 }
        END { printf "min %.1f, median %.1f, max %.1f ms", t[1], t[int((NR + 1) / 2)], t[NR] }'
}
echo "Summary: $((2 * ROUNDS - failed_games)) of $((2 * ROUNDS)) games ended by themselves and left nothing behind;" \
    "QuickNet $(summary "${times[QuickNet]}"); QuickModem $(summary "${times[QuickModem]}");" \
    "left behind: $total_left processes, $total_ports UDP ports, $total_calls calls up"
exit "$status"
