#!/usr/bin/env bash
# Fails on any #include that points up or sideways in the layering
#   platform <- textui <- settings <- content, multiplayer <- session <- app, relaunch
# (the programs of their own, the virtual modem and the game adapters, may use the
# platform only). tests/, bench/ and tools/ may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each folder may include from, itself included.
declare -A allowed=(
    [platform]="platform"
    [textui]="textui platform"
    [settings]="settings textui platform"
    [content]="content settings textui platform"
    [multiplayer]="multiplayer settings textui platform"
    [session]="session content multiplayer settings textui platform"
    [app]="app session content multiplayer settings textui platform"
    [relaunch]="relaunch session content multiplayer settings textui platform"
    [virtual_modem]="virtual_modem platform"
    [game_adapters]="game_adapters platform"
)

status=0
for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file line target; do
        top=${target%%/*}
        [ -n "${allowed[$top]+set}" ] || continue  # a system or library header
        case " ${allowed[$folder]} " in
            *" $top "*) ;;
            *) echo "$file:$line: $folder may not include $target" >&2; status=1 ;;
        esac
    done < <(grep -rnoE '^#include "[^"]+"' --include='*.h' --include='*.cpp' "$folder" |
             sed -E 's/^([^:]+):([0-9]+):#include "([^"]+)"$/\1:\2:\3/')
done
if [ "$status" = 0 ]; then echo "layers: every include points downwards"; fi
exit "$status"
