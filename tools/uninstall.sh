#!/bin/sh
# Removes what `make install` put: the files listed in the install manifest that
# CMake wrote (one path a line, under the prefix; DESTDIR, when the install had
# one, must be given again), then those of FragDeck's own directories that are
# left empty. Files it did not install stay.
#
#   DESTDIR=... tools/uninstall.sh BUILD_DIR/install_manifest.txt
set -eu

if [ $# -ne 1 ]; then
    echo "Usage: [DESTDIR=DIR] $0 INSTALL_MANIFEST" >&2
    exit 2
fi
manifest=$1
destdir=${DESTDIR:-}
if [ ! -f "$manifest" ]; then
    echo "$0: $manifest is missing: nothing was installed from this build (make install)" >&2
    exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do  # the last line has no line end
    case $file in
        /*) ;;
        *) continue ;;  # a manifest lists absolute paths only
    esac
    path=$destdir$file
    if [ -e "$path" ] || [ -L "$path" ]; then
        rm -f -- "$path"
        echo "removed $path"
    fi
    # FragDeck's own directories (lib/fragdeck, share/fragdeck, share/doc/fragdeck),
    # never a shared one such as bin/ or share/man/man6.
    dir=$(dirname -- "$path")
    case ${dir##*/} in
        fragdeck) rmdir -- "$dir" 2>/dev/null || true ;;
    esac
done < "$manifest"
