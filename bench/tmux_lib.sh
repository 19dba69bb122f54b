# Shared helpers of the measuring scripts (sourced, not run): a demo game
# directory in a temporary place, FragDeck in a tmux pane of its own, and the
# processor time of a process.
#
# CPU time is read from /proc/<pid>/schedstat (nanoseconds on the processor),
# falling back to utime+stime of /proc/<pid>/stat (clock ticks, usually 10 ms)
# where the kernel has no schedstat. A process keeps its pid across exec, so the
# figure accumulates over FragDeck -> GameHop -> FragDeck. The stand-in game is
# a child process and is not counted.

set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN=$(realpath -m "${FRAGDECK_BIN_DIR:-$REPO/build/bin}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/fragdeck-bench-XXXXXX")
SOCKET="fragdeck-bench-$$"
TARGET="$SOCKET:0.0"

cat > "$WORK/tmux.conf" <<'EOF'
set -g default-terminal tmux-256color
set -g status off
set -g remain-on-exit on
set -g escape-time 0
EOF

tm() { tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }

cleanup() {
    local socket_path
    socket_path=$(tm display-message -p '#{socket_path}' 2>/dev/null || true)
    tm kill-server >/dev/null 2>&1 || true
    # tmux leaves the socket file behind.
    [ -z "$socket_path" ] || rm -f "$socket_path"
    rm -rf "$WORK"
}
trap cleanup EXIT

for program in fragdeck gamehop; do
    if [ ! -x "$BIN/$program" ]; then
        echo "$BIN/$program is missing: run 'make build' first" >&2
        exit 1
    fi
done

"$REPO/tools/make_demo_dir.sh" "$WORK/game" >/dev/null

# Starts FragDeck in the demo game directory on an 80x50 terminal.
start_fragdeck() {
    env -u TMUX NAME=Bench tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" \
        new-session -d -s "$SOCKET" -x 80 -y 50 -c "$WORK/game" "exec '$BIN/fragdeck'"
}

screen_text() { tm capture-pane -p -t "$TARGET"; }
screen_row() { tm capture-pane -p -t "$TARGET" -S $(($1 - 1)) -E $(($1 - 1)); }
pane_pid() { tm display-message -p -t "$TARGET" '#{pane_pid}'; }

# Empties the normal screen and its history. GameHop leaves each game's output
# there on purpose, so a wait for a text the next round shows again would find
# the last round's at once; call it while GameHop waits for its key.
clear_normal_screen() {
    printf '\033[H\033[2J\033[3J' > "$(tm display-message -p -t "$TARGET" '#{pane_tty}')"
    tm clear-history -t "$TARGET"
    until [ -z "$(screen_text | tr -d '[:space:]')" ]; do sleep 0.005; done
}

# Nanoseconds now, on the monotonic-enough wall clock of date.
now_ns() { date +%s%N; }

# Waits (polling) until the screen shows a text; fails after 20 s.
wait_for() {
    local deadline=$(($(date +%s) + 20))
    until screen_text | grep -qF -- "$1"; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "timed out waiting for: $1" >&2
            screen_text >&2
            exit 1
        fi
        sleep 0.005
    done
}

# The scripts with several players name their sessions m0, m1, ...: the screen
# of player N, and a wait (polling every POLL seconds) until it shows a text,
# failing after SECONDS (default 20).
screen_of() { tm capture-pane -p -t "m$1:0.0"; }
wait_on() {
    local n=$1 text=$2 deadline=$(($(date +%s) + ${3:-20}))
    until screen_of "$n" | grep -qF -- "$text"; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "player $n never showed: $text" >&2
            screen_of "$n" >&2
            exit 1
        fi
        sleep "${POLL:-0.005}"
    done
}

# Processor time of a process in nanoseconds.
if [ -r /proc/self/schedstat ]; then
    cpu_ns() { local run rest; read -r run rest < "/proc/$1/schedstat"; echo "$run"; }
    CPU_SOURCE="/proc/<pid>/schedstat (ns)"
else
    CLK_TCK=$(getconf CLK_TCK)
    cpu_ns() {
        # Fields 14 and 15, utime and stime; the name in field 2 has no blanks here.
        local fields
        read -r -a fields < "/proc/$1/stat"
        echo $(((fields[13] + fields[14]) * 1000000000 / CLK_TCK))
    }
    CPU_SOURCE="/proc/<pid>/stat utime+stime (ticks of 1/$CLK_TCK s)"
fi

# Formats nanoseconds as milliseconds with one decimal.
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }
