#!/bin/sh
# Inside a whole Plasma session: the acceptance run passes, and the keys its
# shortcut checks count on are the desktop's own bindings: while the program
# runs, KDE's shortcut daemon lists them under its name, each by what it does
# and under the program's own name for it, which stays from run to run.
# Usage: preview-test-desktop-shortcuts.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}
here=$(cd "$(dirname "$0")" && pwd)
sh "$here/preview-test.sh" "$exe" || exit 1

home=$(mktemp -d)
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$home"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$home/runtime"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime \
    "$exe" >"$home/log" 2>&1 &
program=$!
infos=
for _ in $(seq 60); do
    infos=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /component/Nimbrella \
        --method org.kde.kglobalaccel.Component.allShortcutInfos 2>&1) && break
    infos=
    sleep 0.5
done
echo "the desktop's bindings: $infos"
status=0
if ! printf '%s' "$infos" | grep -q "('allDisplays', 'All Displays', 'Nimbrella', 'Nimbrella'"; then
    echo "KDE's shortcut daemon holds no \"All Displays\" shortcut of Nimbrella's"
    status=1
fi
# Each is named by what it does, not by a number.
if printf '%s' "$infos" | grep -Eq "', 'Nimbrella (shortcut )?[0-9]+', "; then
    echo "a shortcut is listed by its number"
    status=1
fi
exit "$status"
