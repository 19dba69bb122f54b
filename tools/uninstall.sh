#!/bin/sh
# Removes what `make install` put: the files listed in the install manifest that
# CMake wrote (one path a line, DESTDIR included), then those of FragDeck's own
# directories that are left empty. Files it did not install stay.
#
#   tools/uninstall.sh BUILD_DIR/install_manifest.txt
set -eu

if [ $# -ne 1 ]; then
    echo "Usage: $0 INSTALL_MANIFEST" >&2
    exit 2
fi
manifest=$1
if [ ! -f "$manifest" ]; then
    echo "$0: $manifest is missing: nothing was installed from this build (make install)" >&2
    exit 1
fi
while IFS= read -r file; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "removed $file"
    fi
    # FragDeck's own directories (lib/fragdeck, share/fragdeck, share/doc/fragdeck),
    # never a shared one such as bin/ or share/man/man6.
    dir=$(dirname -- "$file")
    case ${dir##*/} in
        fragdeck) rmdir -- "$dir" 2>/dev/null || true ;;
    esac
done < "$manifest"
