#!/usr/bin/env bash
# What a FragDeck waiting for a QuickNet packet (main menu F3) costs the shared
# directory, and how soon it sees a packet.
#
# FragDeck runs in a demo game directory whose common directory is F:\, mapped
# with FRAGDECK_DRIVE_F to an empty directory, in a detached tmux terminal of
# 80x50. Measured:
#   - processor use while waiting, as a percentage of one core over
#     TRACE_SECONDS (default 10), from /proc/<pid>/schedstat (see tmux_lib.sh),
#     with nothing attached to the process;
#   - directory searches: strace follows the waiting process for TRACE_SECONDS
#     and records the file system calls of a search (stat, lstat, newfstatat,
#     statx, openat, getdents64, lseek, fstatfs). Every search looks for the
#     exact name QUICKNET.DAT first, with one lstat (newfstatat with
#     AT_SYMLINK_NOFOLLOW), so those calls are counted as searches; the calls a
#     search makes in all are shown per search, and the `strace -c` table of
#     them is printed too. The goal is at most 20 searches a second.
#   - pick-up time: a packet (with a password, so the screen stops at the
#     prompt) is renamed into the directory and the time until "GET READY FOR
#     DEATH!!!" stands on the screen is taken, over ROUNDS rounds (default 5), a
#     fresh FragDeck each round. Polling goes through `tmux capture-pane`, whose
#     cost is shown beside the figure, so it is an upper bound. The goal is
#     100 ms; the random pause of 1 to 5 s comes only after this point.
#
#   bench/quicknet_wait.sh        (after `make build`; needs strace: apt-get install strace)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

TRACE_SECONDS=${TRACE_SECONDS:-10}
ROUNDS=${ROUNDS:-5}

if ! command -v strace >/dev/null 2>&1; then
    echo "strace is missing: apt-get install strace" >&2
    exit 1
fi

SHARE="$WORK/share"
mkdir -p "$SHARE"
printf '"F:\\","AT&K0","ATZH0","COM2:","ATDT5551234","BENCH MODEM"\r\n' > "$WORK/game/FRAGDECK.DAT"

start_waiting() {
    env -u TMUX NAME=Bench FRAGDECK_DRIVE_F="$SHARE" tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" \
        new-session -d -s "$SOCKET" -x 80 -y 50 -c "$WORK/game" "exec '$BIN/fragdeck'"
    wait_for "Current Modem : "
    tm send-keys -t "$TARGET" F3
    wait_for "Waiting for QuickNet master to configure"
}

# ---- directory searches while waiting ----
start_waiting
pid=$(pane_pid)
sleep 1  # let the screen settle
c0=$(cpu_ns "$pid"); w0=$(now_ns)
sleep "$TRACE_SECONDS"
cpu_share=$(awk -v c=$(($(cpu_ns "$pid") - c0)) -v w=$(($(now_ns) - w0)) 'BEGIN { printf "%.3f", 100 * c / w }')
trace="$WORK/strace.out"
summary="$WORK/strace.summary"
calls_traced=stat,lstat,newfstatat,statx,openat,getdents64,lseek,fstatfs
timeout -s INT "$TRACE_SECONDS" strace -f -p "$pid" -qq -o "$trace" \
    -e trace=$calls_traced >/dev/null 2>&1 || true
timeout -s INT "$TRACE_SECONDS" strace -c -f -p "$pid" -qq -o "$summary" \
    -e trace=$calls_traced >/dev/null 2>&1 || true
searches=$(grep -c 'QUICKNET.DAT".*AT_SYMLINK_NOFOLLOW' "$trace" || true)
calls=$(grep -c . "$trace" || true)
tm kill-server >/dev/null 2>&1 || true

# ---- pick-up time ----
c0=$(now_ns)
latencies=()
for ((round = 1; round <= ROUNDS; round++)); do
    rm -f "$SHARE/QUICKNET.DAT"
    start_waiting
    if [ "$round" -eq 1 ]; then
        c0=$(now_ns)
        for _ in 1 2 3 4 5 6 7 8 9 10; do screen_text >/dev/null; done
        capture_cost=$((($(now_ns) - c0) / 10))
    fi
    sleep 0.$((RANDOM % 9 + 1))  # anywhere in the search interval
    printf '"IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 4","BENCH"\r\n' > "$SHARE/.packet"
    start=$(now_ns)
    mv "$SHARE/.packet" "$SHARE/QUICKNET.DAT"
    deadline=$(($(date +%s) + 10))
    until screen_text | grep -qF 'GET READY FOR DEATH!!!'; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "the packet was not picked up" >&2
            screen_text >&2
            exit 1
        fi
    done
    latencies+=($(($(now_ns) - start)))
    [ -n "${VERBOSE:-}" ] && echo "round $round: $(( ($(now_ns) - start) / 1000000 )) ms" >&2
    tm kill-server >/dev/null 2>&1 || true
done
sorted=($(printf '%s\n' "${latencies[@]}" | sort -n))
median=${sorted[$((${#sorted[@]} / 2))]}
worst=${sorted[$((${#sorted[@]} - 1))]}

echo "FragDeck waiting for a QuickNet packet (F3), common directory on a mapped drive"
echo "  processor use          : $cpu_share % of one core"
awk -v s="$searches" -v t="$TRACE_SECONDS" -v c="$calls" 'BEGIN {
    printf "  directory searches     : %.1f a second (%d in %d s; %d file system calls in all, %.1f a search)\n", s / t, s, t, c, s ? c / s : 0
}'
printf '  pick-up time           : median %s ms, worst %s ms over %d rounds (one capture costs %s ms)\n' \
    "$(ms "$median")" "$(ms "$worst")" "$ROUNDS" "$(ms "$capture_cost")"
echo "  strace -c of the search calls over another ${TRACE_SECONDS} s:"
sed 's/^/    /' "$summary"
