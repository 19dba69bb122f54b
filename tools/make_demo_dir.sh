#!/bin/sh
# Lays out a demo game directory: the stand-in game programs and DEFAULT.CFG
# from demo/, plus two demo files and two small add-on files made here, so no
# binary files need to be kept in the repository.
#
#   tools/make_demo_dir.sh TARGET_DIR
#
# FRAGDECK.DAT and MODEM.DAT are left out on purpose: FragDeck creates them on
# its first start, with the common directory "C:\", which is the game directory
# itself.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 TARGET_DIR" >&2
    exit 2
fi
target=$1
demo=$(CDPATH= cd -- "$(dirname -- "$0")/../demo" && pwd)

mkdir -p "$target"
for prog in doom setup ipxsetup sersetup; do
    cp "$demo/$prog" "$target/$prog"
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
