#!/usr/bin/env bash
# QuickNet under load: one master and WAITERS (default 8) waiting FragDecks, each
# in a game directory of its own, all on one shared directory mapped as F:.
# Checked, within about a minute:
#   - the directory searches of every waiting machine: strace follows all of
#     them together for TRACE_SECONDS (default 10) and counts, per process, the
#     lstat of QUICKNET.DAT that ends each search (as bench/quicknet_wait.sh
#     does); the bound is 20 a second per machine;
#   - once the master sends its game, every waiting machine runs the master's
#     command (the stand-in IPXSETUP records it in LASTCMD.TXT of its game
#     directory), and none refused a torn packet.
# Exit status 0 when all holds, 1 otherwise.
#
#   bench/quicknet_load.sh        (after `make build`; needs strace)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

WAITERS=${WAITERS:-8}
TRACE_SECONDS=${TRACE_SECONDS:-10}
if ! command -v strace >/dev/null 2>&1; then
    echo "strace is missing: apt-get install strace" >&2
    exit 1
fi

SHARE="$WORK/share"
mkdir -p "$SHARE"
settings='"F:\\","AT&K0","ATZH0","COM2:","ATDT5551234","BENCH MODEM"\r\n'

# Machine 0 is the master; each has a game directory and a tmux session of its own.
start_machine() {
    local n=$1 dir="$WORK/game$1"
    "$REPO/tools/make_demo_dir.sh" "$dir" >/dev/null
    printf "$settings" > "$dir/FRAGDECK.DAT"
    # -e: a session's environment is otherwise the first client's.
    env -u TMUX FRAGDECK_DRIVE_F="$SHARE" tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" \
        new-session -d -s "m$n" -x 80 -y 50 -c "$dir" -e NAME="P$n" "exec '$BIN/fragdeck'"
}
# Screens are polled lightly: the polling is not what is measured.
POLL=0.1

for ((n = 1; n <= WAITERS; n++)); do start_machine "$n"; done
pids=()
for ((n = 1; n <= WAITERS; n++)); do
    wait_on "$n" "Current Modem : "
    tm send-keys -t "m$n:0.0" F3
done
for ((n = 1; n <= WAITERS; n++)); do
    wait_on "$n" "Waiting for QuickNet master to configure"
    pids+=("$(tm display-message -p -t "m$n:0.0" '#{pane_pid}')")
done

# ---- the searches of all the waiting machines at once ----
trace="$WORK/strace.out"
strace_args=()
for pid in "${pids[@]}"; do strace_args+=(-p "$pid"); done
timeout -s INT "$TRACE_SECONDS" strace -qq -o "$trace" -ff \
    -e trace=stat,lstat,newfstatat,statx,openat,getdents64 "${strace_args[@]}" >/dev/null 2>&1 || true
status=0
worst=0
for pid in "${pids[@]}"; do
    count=$(grep -c 'QUICKNET.DAT".*AT_SYMLINK_NOFOLLOW' "$trace.$pid" 2>/dev/null || true)
    rate=$((count / TRACE_SECONDS))
    [ "$rate" -le "$worst" ] || worst=$rate
    if [ "$count" -gt $((20 * TRACE_SECONDS)) ]; then
        echo "process $pid searched $count times in $TRACE_SECONDS s" >&2
        status=1
    fi
done

# ---- the master sends; every waiting machine starts the same game ----
start_machine 0
wait_on 0 "Current Modem : "
tm send-keys -t m0:0.0 F1
wait_on 0 "[F9] Run SETUP"
tm send-keys -t m0:0.0 Down Space
sleep 0.3
tm send-keys -t m0:0.0 F8
wait_on 0 "IPXSETUP stand-in"
command=$(cat "$WORK/game0/LASTCMD.TXT")
started=0
for ((n = 1; n <= WAITERS; n++)); do
    wait_on "$n" "IPXSETUP stand-in" 30 || true
    if screen_of "$n" | grep -q "Refused"; then
        echo "machine $n refused the packet:" >&2
        screen_of "$n" >&2
        status=1
    fi
    if [ "$(cat "$WORK/game$n/LASTCMD.TXT" 2>/dev/null)" = "$command" ]; then
        started=$((started + 1))
    else
        echo "machine $n ran: $(cat "$WORK/game$n/LASTCMD.TXT" 2>/dev/null)" >&2
        status=1
    fi
done

echo "QuickNet with one master and $WAITERS waiting FragDecks on one shared directory"
echo "  directory searches     : at most $worst a second per machine (bound 20), over $TRACE_SECONDS s"
echo "  same command started   : $started of $WAITERS ($command)"
exit "$status"
