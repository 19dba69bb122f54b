#!/bin/sh
# An install into a DESTDIR, as a packager makes it: the files where they
# belong, every manual page rendered by man, each installed program's version,
# fragdeck-gamedir from the installed tree laying out a game directory that plays
# (with the engine where it is installed, headless) and keeps the player's files
# when run again, and the uninstall taking away all that the install put.
#
#   tests/install/install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu

build=$1 source=$2 version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/fragdeck-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
dest=$work/dest
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$dest cmake --install "$build" --prefix /usr > "$work/install.log"

# ---- the files ----
(cd "$dest" && find . -type f | sed 's|^\./||' | sort) > "$work/files"
cat > "$work/expected" <<'FILES'
usr/bin/fragdeck
usr/bin/fragdeck-gamedir
usr/bin/gamehop
usr/bin/vmodem
usr/lib/fragdeck/doom_adapter
usr/lib/fragdeck/ipxsetup_adapter
usr/lib/fragdeck/make_map_wad
usr/lib/fragdeck/sersetup_adapter
usr/lib/fragdeck/setup_adapter
usr/share/doc/fragdeck/README.md
usr/share/fragdeck/DEFAULT.CFG
usr/share/man/man1/vmodem.1
usr/share/man/man6/fragdeck-gamedir.6
usr/share/man/man6/fragdeck.6
usr/share/man/man6/gamehop.6
FILES
diff -u "$work/expected" "$work/files" || fail "the installed files differ from the list"
for program in usr/bin/fragdeck usr/bin/gamehop usr/bin/vmodem usr/bin/fragdeck-gamedir \
    usr/lib/fragdeck/doom_adapter usr/lib/fragdeck/make_map_wad; do
    [ -x "$dest/$program" ] || fail "$program is not executable"
done

# ---- the manual pages ----
if command -v man >/dev/null 2>&1; then
    for page in "$dest"/usr/share/man/man*/*; do
        MANWIDTH=80 man --warnings -P cat -l "$page" > "$work/page" 2> "$work/warnings" ||
            fail "man -l ${page#"$dest"/} failed"
        [ ! -s "$work/warnings" ] || fail "man -l ${page#"$dest"/}: $(cat "$work/warnings")"
        grep -q '^NAME' "$work/page" || fail "man -l ${page#"$dest"/} shows no NAME"
    done
else
    echo "man is not installed (man-db): the manual pages were not rendered"
fi

# ---- each program says its version, from wherever it was installed ----
for program in fragdeck gamehop vmodem fragdeck-gamedir; do
    got=$("$dest/usr/bin/$program" --version) || fail "$program --version failed"
    [ "$got" = "$program (FragDeck) $version" ] || fail "$program --version said: $got"
done

# ---- a game directory from the installed tree ----
game=$work/game
"$dest/usr/bin/fragdeck-gamedir" "$game" > /dev/null || fail "fragdeck-gamedir failed"
for program in doom setup ipxsetup sersetup; do
    cmp -s "$game/$program" "$dest/usr/lib/fragdeck/${program}_adapter" ||
        fail "$program is not the installed adapter"
done
[ "$(head -c 4 "$game/HANGAR2.WAD")" = PWAD ] || fail "HANGAR2.WAD is no PWAD"
grep -q "$(printf '\r')\$" "$game/DEFAULT.CFG" || fail "DEFAULT.CFG lacks its DOS line ends"

# Run again over the player's own files: only the adapters are written.
printf 'my settings\r\n' > "$game/DEFAULT.CFG"
printf 'my level' > "$game/HANGAR2.WAD"
rm "$game/DEIMLAB.WAD"
printf 'mine' > "$game/deimlab.wad"
printf 'old' > "$game/doom"
"$dest/usr/bin/fragdeck-gamedir" "$game" > /dev/null || fail "fragdeck-gamedir failed again"
[ "$(cat "$game/DEFAULT.CFG")" = "$(printf 'my settings\r')" ] || fail "DEFAULT.CFG was replaced"
[ "$(cat "$game/HANGAR2.WAD")" = "my level" ] || fail "HANGAR2.WAD was replaced"
[ ! -e "$game/DEIMLAB.WAD" ] || fail "DEIMLAB.WAD was made beside deimlab.wad"
cmp -s "$game/doom" "$dest/usr/lib/fragdeck/doom_adapter" || fail "doom was not installed afresh"

# Its DOOM plays: a generated level recorded until the demo is full.
if [ -x /usr/games/chocolate-doom ] && [ -f /usr/share/games/doom/freedoom1.wad ]; then
    rm "$game/HANGAR2.WAD"
    "$dest/usr/bin/fragdeck-gamedir" "$game" > /dev/null
    (cd "$game" && env -u FRAGDECK_ENGINE -u FRAGDECK_IWAD SDL_VIDEODRIVER=dummy \
        SDL_AUDIODRIVER=dummy FRAGDECK_ENGINE_ARGS="-nosound -nomusic -nogui -record T -maxdemo 1" \
        timeout 60 ./doom -DEVPARM -WARP 1 1 -SKILL 4 -FILE HANGAR2.WAD > "$work/game.log" 2>&1) ||
        true
    grep -q "Demo T.lmp recorded" "$work/game.log" ||
        fail "the installed DOOM did not play: $(tail -5 "$work/game.log")"
else
    echo "chocolate-doom or freedoom is not installed: the game was not played"
fi

# ---- the uninstall ----
DESTDIR=$dest "$source/tools/uninstall.sh" "$build/install_manifest.txt" > /dev/null
left=$(cd "$dest" && find . -type f -o -type l)
[ -z "$left" ] || fail "left after the uninstall: $left"
for dir in usr/lib/fragdeck usr/share/fragdeck usr/share/doc/fragdeck; do
    [ ! -e "$dest/$dir" ] || fail "$dir is left after the uninstall"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "install into a DESTDIR: the files, the pages, the programs and the uninstall are right"
