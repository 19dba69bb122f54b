#!/bin/sh
# Lays out a demo game directory: the stand-in game programs and DEFAULT.CFG
# from demo/, plus two demo files and two small add-on files made here, so no
# binary files need to be kept in the repository.
#
#   tools/make_demo_dir.sh TARGET_DIR
#   tools/make_demo_dir.sh --adapters BIN_DIR TARGET_DIR
#
# With --adapters the directory is the one fragdeck-gamedir lays out, run from
# BIN_DIR (the build's bin/, with the adapters built beside it): the game's
# programs are adapters that play on chocolate-doom, and the add-on files are
# small playable levels.
#
# FRAGDECK.DAT and MODEM.DAT are left out on purpose: FragDeck creates them on
# its first start, with the common directory "C:\", which is the game directory
# itself.
set -eu

me=tools/make_demo_dir.sh
usage() {
    cat <<TEXT
Usage: $me TARGET_DIR
       $me --adapters BIN_DIR TARGET_DIR
       $me --help | --version
Lays out a demo game directory for FragDeck. Without --adapters the game's
programs are stand-ins that only show the command line they were given and
append it to LASTCMD.TXT, for trying FragDeck without the engine or a display;
the directory has two stand-in demos and two add-on files that name their level.
With --adapters it is what BIN_DIR/fragdeck-gamedir lays out (BIN_DIR is the
build's bin/, e.g. build/bin): adapters that play on chocolate-doom.

  --help      this text
  --version   the version

README: README.md at the top of the source tree
TEXT
}
bad_usage() {
    usage >&2
    exit 2
}
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
case ${1:-} in
    --help) [ $# -eq 1 ] || bad_usage; usage; exit 0 ;;
    --version)
        [ $# -eq 1 ] || bad_usage
        echo "make_demo_dir.sh (FragDeck)" \
            "$(sed -n 's/^project(FragDeck VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
        exit 0 ;;
    --adapters)
        [ $# -eq 3 ] || bad_usage
        exec "$2/fragdeck-gamedir" -- "$3" ;;
    -*) bad_usage ;;
esac
[ $# -eq 1 ] || bad_usage
target=$1
demo=$root/demo

mkdir -p "$target"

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
