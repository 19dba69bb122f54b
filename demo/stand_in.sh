#!/bin/sh
# Stand-in for one of the game's programs in the demo game directory. It shows
# the command line it was given, appends it to LASTCMD.TXT (so the tests can read
# exactly what arrived) and waits for a key when it has a terminal.
# The same script serves as DOOM, SETUP, IPXSETUP and SERSETUP: the name it was
# started under says which.
prog=$(basename "$0" .sh | tr '[:lower:]' '[:upper:]')
# Recorded before anything shows, so that a test that sees the screen finds the record.
printf '%s\n' "$prog${*:+ $*}" >> LASTCMD.TXT
# What reached it of a hand-over, to HANDOVER.TXT: the game key that only an
# IPXSETUP of a QuickNet game gets, and nothing of what FragDeck handed GameHop.
seen=$(env | grep -E '^FRAGDECK_(GAME_KEY|HANDED_)')
if [ -n "$seen" ]; then
    printf '%s\n' "$seen" | sed "s/^/$prog /" >> HANDOVER.TXT
fi
printf '%s stand-in: the game would start with:\n' "$prog"
printf '  %s\n' "$prog${*:+ $*}"
if [ -t 0 ]; then
    printf '\n(press a key to leave the stand-in)\n'
    saved=$(stty -g)
    stty -icanon -echo min 1 time 0
    dd bs=1 count=1 >/dev/null 2>&1
    # A function key sends several bytes: drop the rest so that the next program
    # does not take them as a key press of its own.
    stty min 0 time 1
    dd bs=64 count=1 >/dev/null 2>&1
    stty "$saved"
fi
exit 0
