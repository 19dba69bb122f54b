#!/usr/bin/env bash
# What a game directory of many files costs FragDeck: the processor time of
# start-up (to the main menu), of F1 (the configuration screen) and of CTRL-W
# (the PWAD picker), with FILE_COUNTS .WAD files beside the demo game's own
# (default "2 10000 30000"; 2 is the demo directory as it is).
#
# Method. For each count a demo game directory gets that many empty .WAD files,
# and FragDeck starts once unmeasured there (it writes its settings files at a
# first start). Then the directories are left alone for SETTLE seconds (default
# 2.5), as a game directory is between a player's visits. Then ROUNDS rounds (default
# 5), each a fresh FragDeck in a detached tmux terminal of 80x50: the processor
# time (see tmux_lib.sh) at the main menu, and what F1 and then CTRL-W add to
# it, each read once the screen stands. Medians are printed. Then the QuickNet
# waiting screen (main menu F3) is held IDLE_SECONDS (default 5) with the
# common directory "C:\", the game directory itself, as a first start makes it:
# its processor use as a percentage of one core.
#
# Anchors, in the same run and the same terminal: a minimal C++ program built
# here that starts, prints a line and waits (start-up: what a program started
# the same way costs at the least), and the same program reading the game
# directory once with readdir (a directory read: the least a listing costs).
#
# COMPARE_BIN_DIR names a second build (an older one, say) whose FragDeck is
# measured the same way in the same run, for figures before and after a change.
#
#   bench/large_directory.sh      (after `make build`; FRAGDECK_BIN_DIR overrides build/bin)

source "$(dirname "$0")/private_net_lib.sh"
source "$(dirname "$0")/tmux_lib.sh"

ROUNDS=${ROUNDS:-5}
FILE_COUNTS=${FILE_COUNTS:-2 10000 30000}
SETTLE=${SETTLE:-2.5}
IDLE_SECONDS=${IDLE_SECONDS:-5}

cat > "$WORK/anchor.cpp" <<'EOF'
#include <dirent.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
// Prints a line (after one listing of "." with --list) and waits for its input.
int main(int argc, char** argv) {
    long entries = 0;
    if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
        DIR* dir = opendir(".");
        while (dir != nullptr && readdir(dir) != nullptr) ++entries;
        if (dir != nullptr) closedir(dir);
    }
    std::printf("anchor ready: %ld entries\n", entries);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
}
EOF
c++ -O2 -o "$WORK/anchor" "$WORK/anchor.cpp"

start_in() {  # directory, command
    env -u TMUX NAME=Bench tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" \
        new-session -d -s "$SOCKET" -x 80 -y 50 -c "$1" "exec $2"
}
stop() {
    tm kill-server >/dev/null 2>&1 || true
    while tm has-session 2>/dev/null; do sleep 0.01; done
}
# The processor time of the pane's process once `text` stands and the redraw is over.
cpu_when() {
    wait_for "$1"
    sleep 0.2
    cpu_ns "$(pane_pid)"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for count in $FILE_COUNTS; do
    dir="$WORK/game-$count"
    cp -a "$WORK/game" "$dir"
    if [ "$count" -gt 2 ]; then
        (cd "$dir" && seq -f 'L%05g.WAD' 1 "$count" | xargs touch)
    fi
    start_in "$dir" "'$BIN/fragdeck'"
    wait_for "Page 1 of 1"
    stop
done
sleep "$SETTLE"

# One line of figures for the FragDeck in $1 (a bin directory), labelled $2.
measure_fragdeck() {
    local bin=$1 label=$2 count dir round c0 c1 c2 w0 starts f1s pickers cpu waiting
    for count in $FILE_COUNTS; do
        dir="$WORK/game-$count"
        starts=() f1s=() pickers=()
        for ((round = 1; round <= ROUNDS; round++)); do
            start_in "$dir" "'$bin/fragdeck'"
            c0=$(cpu_when "Page 1 of 1")
            tm send-keys -t "$TARGET" F1
            c1=$(cpu_when "[F9] Run SETUP")
            tm send-keys -t "$TARGET" C-w
            c2=$(cpu_when "WAD/PWAD files found")
            stop
            starts+=("$c0") f1s+=($((c1 - c0))) pickers+=($((c2 - c1)))
        done
        start_in "$dir" "'$bin/fragdeck'"
        wait_for "Page 1 of 1"
        tm send-keys -t "$TARGET" F3
        c0=$(cpu_when "Waiting for QuickNet master to configure")
        w0=$(now_ns)
        sleep "$IDLE_SECONDS"
        cpu=$(($(cpu_ns "$(pane_pid)") - c0))
        waiting=$(awk -v c=$cpu -v w=$(($(now_ns) - w0)) 'BEGIN { printf "%.2f", 100 * c / w }')
        stop
        printf '  %-9s %7s %10s %8s %8s   | %6s %% core\n' "$label" "$count" \
            "$(ms "$(median "${starts[@]}")")" "$(ms "$(median "${f1s[@]}")")" \
            "$(ms "$(median "${pickers[@]}")")" "$waiting"
    done
}

# The anchors' line for each count.
measure_anchors() {
    local count dir round a0 a1 anchors lists
    for count in $FILE_COUNTS; do
        dir="$WORK/game-$count"
        anchors=() lists=()
        for ((round = 1; round <= ROUNDS; round++)); do
            start_in "$dir" "'$WORK/anchor'"
            a0=$(cpu_when "anchor ready")
            stop
            start_in "$dir" "'$WORK/anchor' --list"
            a1=$(cpu_when "anchor ready")
            stop
            anchors+=("$a0") lists+=($((a1 - a0)))
        done
        printf '  %-9s %7s %10s %8s\n' "anchor" "$count" "$(ms "$(median "${anchors[@]}")")" \
            "$(ms "$(median "${lists[@]}")")"
    done
}

echo "A game directory of many .WAD files: processor time in ms, median of $ROUNDS (CPU from $CPU_SOURCE)"
printf '  %-9s %7s %10s %8s %8s   | %s\n' "" "files" "start-up" "F1" "CTRL-W" \
    "F3 waiting, ${IDLE_SECONDS} s"
measure_fragdeck "$BIN" "FragDeck"
if [ -n "${COMPARE_BIN_DIR:-}" ]; then
    measure_fragdeck "$(realpath -m "$COMPARE_BIN_DIR")" "compared"
fi
printf '  %-9s %7s %10s %8s\n' "" "files" "start" "readdir"
measure_anchors
echo "  (anchor: a minimal program started the same way, and what one readdir of the"
echo "   directory adds to it)"
