#!/usr/bin/env bash
# QuickNet over a real network filesystem: how soon a waiting player sees the
# master's game when the shared directory is an sshfs mount, against the same on
# a local directory in the same run.
#
# Method. An sshd of the script's own listens on 127.0.0.1 (inside the private
# network namespace every measuring script runs in), with a host key and a
# client key made for the run and nothing else allowed. The shared directory is
# an ordinary directory served by it; each of the two players mounts it with
# sshfs on a mount point of its own, as two machines would, and maps its mount
# as F:. The waiting player presses F3, the master chooses two players on the
# configuration screen and presses F8; the time from that key to "GET READY FOR
# DEATH!!!" on the waiting screen is taken over ROUNDS rounds (default 5), two
# fresh FragDecks each round, once with each player's F: on its sshfs mount and
# once with both on the served directory itself. Screens are polled through
# `tmux capture-pane`, so the figures are upper bounds. Goal: within 150 ms over
# sshfs.
#
# The mounts use sshfs's defaults; SSHFS_OPTIONS adds options of its -o (for
# example dir_cache=no, or cache_timeout=60 to see its directory cache at work).
#
#   bench/quicknet_sshfs.sh       (after `make build`; needs sshfs and openssh-server)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

ROUNDS=${ROUNDS:-5}
SSHFS_OPTIONS=${SSHFS_OPTIONS:-}
GOAL_MS=150

for tool in /usr/sbin/sshd sshfs ssh-keygen; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is missing (apt-get install sshfs openssh-server)"
        exit 0
    fi
done
if [ ! -c /dev/fuse ]; then
    echo "skipped: /dev/fuse is missing, so sshfs cannot mount"
    exit 0
fi
unmount() { fusermount3 -u "$1" 2>/dev/null || fusermount -u "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || true; }

SERVED="$WORK/served"
SSH_DIR="$WORK/ssh"
mkdir -p "$SERVED" "$SSH_DIR" "$WORK/mnt0" "$WORK/mnt1"
chmod 700 "$SSH_DIR"
ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/client_key"
cp "$SSH_DIR/client_key.pub" "$SSH_DIR/authorized_keys"
PORT=2222
cat > "$SSH_DIR/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $PORT
HostKey $SSH_DIR/host_key
PidFile $SSH_DIR/sshd.pid
AuthorizedKeysFile $SSH_DIR/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
EOF
# sshd insists on its privilege separation directory.
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$SSH_DIR/sshd_config" 2> "$WORK/sshd.log" &
sshd=$!
trap 'unmount "$WORK/mnt0"; unmount "$WORK/mnt1"; kill "$sshd" 2>/dev/null || true; wait "$sshd" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
    sleep 0.05
done

options="port=$PORT,IdentityFile=$SSH_DIR/client_key,BatchMode=yes,StrictHostKeyChecking=no"
options="$options,UserKnownHostsFile=/dev/null,LogLevel=ERROR"
[ -z "$SSHFS_OPTIONS" ] || options="$options,$SSHFS_OPTIONS"
for n in 0 1; do
    if ! sshfs -o "$options" "$(id -un)@127.0.0.1:$SERVED" "$WORK/mnt$n"; then
        echo "sshfs could not mount the share; sshd said:" >&2
        cat "$WORK/sshd.log" >&2
        exit 1
    fi
done

settings='"F:\\","AT&K0","ATZH0","COM2:","ATDT5551234","BENCH MODEM"\r\n'
for n in 0 1; do
    "$REPO/tools/make_demo_dir.sh" "$WORK/game$n" >/dev/null
    printf "$settings" > "$WORK/game$n/FRAGDECK.DAT"
done

# Screens are polled often: the figures are no finer than the polling.
POLL=0.002

# One round: player 1 waits, player 0 sends; prints the milliseconds from F8 to
# the waiting screen's call to arms. $1 and $2 are the players' F: drives.
pick_up_ms() {
    local n start
    for n in 0 1; do
        local drive=$1
        [ "$n" = 0 ] || drive=$2
        # -e: a session's environment is otherwise the first client's.
        env -u TMUX tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s "m$n" -x 80 -y 50 \
            -c "$WORK/game$n" -e NAME="P$n" -e FRAGDECK_DRIVE_F="$drive" "exec '$BIN/fragdeck'"
        wait_on "$n" "Current Modem : "
    done
    tm send-keys -t m1:0.0 F3
    wait_on 1 "Waiting for QuickNet master to configure"
    tm send-keys -t m0:0.0 F1
    wait_on 0 "[F9] Run SETUP"
    tm send-keys -t m0:0.0 Down Space
    sleep 0.3
    start=$(now_ns)
    tm send-keys -t m0:0.0 F8
    wait_on 1 "GET READY FOR DEATH!!!" 30
    echo $((($(now_ns) - start) / 1000000))
    stop_players
}

# Ends both FragDecks and their tmux server, and waits until it is gone: a new
# session started meanwhile would be lost with the old server.
stop_players() {
    tm kill-server >/dev/null 2>&1 || true
    while tm has-session 2>/dev/null; do sleep 0.01; done
}

measure() {
    local figures=() sorted
    local figure
    for ((round = 1; round <= ROUNDS; round++)); do
        figure=$(pick_up_ms "$@") || { stop_players; exit 1; }
        figures+=("$figure")
    done
    sorted=($(printf '%s\n' "${figures[@]}" | sort -n))
    echo "median ${sorted[$((${#sorted[@]} / 2))]} ms, worst ${sorted[$((${#sorted[@]} - 1))]} ms (${figures[*]})"
}

sshfs_figures=$(measure "$WORK/mnt0" "$WORK/mnt1") || exit 1
local_figures=$(measure "$SERVED" "$SERVED") || exit 1
median=$(sed 's/^median \([0-9]*\) .*/\1/' <<< "$sshfs_figures")
verdict="within"
[ "$median" -le "$GOAL_MS" ] || verdict="OVER"

echo "QuickNet, master's F8 to the waiting screen's GET READY FOR DEATH!!!, $ROUNDS rounds"
echo "  over sshfs (each player's own mount${SSHFS_OPTIONS:+, -o $SSHFS_OPTIONS}): $sshfs_figures"
echo "  on a local directory             : $local_figures"
echo "  goal: within $GOAL_MS ms over sshfs: $verdict"
