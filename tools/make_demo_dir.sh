#!/bin/sh
# Lays out a demo game directory: the stand-in game programs and DEFAULT.CFG
# from demo/, plus two demo files and two small add-on files made here, so no
# binary files need to be kept in the repository.
#
#   tools/make_demo_dir.sh TARGET_DIR
#   tools/make_demo_dir.sh --adapters BIN_DIR TARGET_DIR
#
# With --adapters the game's programs are the adapters built in BIN_DIR, which
# play on chocolate-doom (DOOM, SETUP, IPXSETUP and SERSETUP), the add-on files
# are small playable levels, and no stand-in demo files are made (the engine would
# play them). Run again, it installs the adapters afresh and leaves the player's
# files (DEFAULT.CFG, the engine's settings, demos) alone.
#
# FRAGDECK.DAT and MODEM.DAT are left out on purpose: FragDeck creates them on
# its first start, with the common directory "C:\", which is the game directory
# itself.
set -eu

usage() {
    echo "usage: $0 TARGET_DIR | $0 --adapters BIN_DIR TARGET_DIR" >&2
    exit 2
}
bin=
if [ "${1:-}" = --adapters ]; then
    [ $# -eq 3 ] || usage
    bin=$(CDPATH= cd -- "$2" && pwd)
    target=$3
else
    [ $# -eq 1 ] || usage
    target=$1
fi
demo=$(CDPATH= cd -- "$(dirname -- "$0")/../demo" && pwd)

mkdir -p "$target"

if [ -n "$bin" ]; then
    for prog in doom setup ipxsetup sersetup; do
        # Written beside and renamed over, so a running copy is never changed under it.
        cp "$bin/${prog}_adapter" "$target/.$prog.new"
        chmod 755 "$target/.$prog.new"
        mv -f "$target/.$prog.new" "$target/$prog"
    done
    if [ ! -e "$target/DEFAULT.CFG" ]; then
        sed 's/\r*$/\r/' "$demo/DEFAULT.CFG" > "$target/DEFAULT.CFG"
    fi
    for wad in HANGAR2.WAD:E1M1 DEIMLAB.WAD:E2M4; do
        "$bin/make_map_wad" "$target/${wad%%:*}" "${wad##*:}"
    done
    echo "Demo game directory with the game adapters laid out in $target"
    exit 0
fi

for prog in doom setup ipxsetup sersetup; do
    # One stand-in serves as every program: the name it runs under says which.
    cp "$demo/stand_in.sh" "$target/$prog"
    chmod 755 "$target/$prog"
done
# The game writes its settings with DOS line ends; the template is kept with
# plain ones so that editors and git leave it alone.
sed 's/\r*$/\r/' "$demo/DEFAULT.CFG" > "$target/DEFAULT.CFG"

# Four bytes little-endian, as the WAD format stores its numbers.
le32() {
    n=$1
    printf "\\$(printf '%03o' $((n & 255)))\\$(printf '%03o' $(((n >> 8) & 255)))"
    printf "\\$(printf '%03o' $(((n >> 16) & 255)))\\$(printf '%03o' $(((n >> 24) & 255)))"
}
# A lump name padded with zero bytes to eight.
name8() {
    printf '%s' "$1"
    i=${#1}
    while [ "$i" -lt 8 ]; do printf '\000'; i=$((i + 1)); done
}

# A minimal PWAD replacing one map: header, a THINGS lump holding the first
# player's start, and a directory of the map marker and that lump.
make_pwad() {
    file=$1 map=$2
    {
        printf 'PWAD'
        le32 2       # lumps
        le32 22      # directory offset: 12 header bytes + 10 bytes of THINGS
        # THINGS: x 64, y 64, angle 90, type 1 (player 1 start), flags 7
        printf '\100\000\100\000\132\000\001\000\007\000'
        le32 12; le32 0; name8 "$map"
        le32 12; le32 10; name8 THINGS
    } > "$file"
}
make_pwad "$target/HANGAR2.WAD" E1M1
make_pwad "$target/DEIMLAB.WAD" E2M4

# Demo files: the game's recordings start with a version byte, skill, episode,
# map, and a few more settings; the content matters to nobody here.
printf '\155\003\001\001\000\000\000\000\001\000\000\000\000\200' > "$target/DEMO1.LMP"
printf '\155\002\002\004\000\000\000\000\001\000\000\000\000\200' > "$target/DEMO2.LMP"

echo "Demo game directory laid out in $target"
