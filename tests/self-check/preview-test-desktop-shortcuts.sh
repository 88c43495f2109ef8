#!/bin/sh
# Inside a whole Plasma session: the acceptance run passes, and the keys its
# shortcut checks count on are the desktop's own bindings: while the program
# runs, KDE's shortcut daemon lists them under its name, each by what it does
# and under the program's own name for it, which stays from run to run.
# The self-check's own bindings go with it: after a whole run, and after one
# cut short by SIGTERM or SIGINT, the daemon lists no component of its and
# the user's shortcut file keeps no group of its.
# Usage: preview-test-desktop-shortcuts.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}
here=$(cd "$(dirname "$0")" && pwd)
shortcut_file=${XDG_CONFIG_HOME:-$HOME/.config}/kglobalshortcutsrc

# left_behind: says what the self-check left in the desktop's shortcut
# settings, given the daemon a moment to write its file; silent if nothing.
left_behind() {
    for _ in $(seq 20); do
        components=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
            --method org.kde.KGlobalAccel.allComponents)
        if ! printf '%s' "$components" | grep -q "/component/NimbrellaSelfCheck'" \
            && ! grep -q '^\[NimbrellaSelfCheck\]' "$shortcut_file" 2>/dev/null; then
            return 0
        fi
        sleep 0.5
    done
    echo "KDE's shortcut daemon lists: $components"
    grep -A30 '^\[NimbrellaSelfCheck\]' "$shortcut_file"
}

sh "$here/preview-test.sh" "$exe" || exit 1
left=$(left_behind)
if [ -n "$left" ]; then
    echo "the self-check kept its shortcuts in the desktop's settings:"
    echo "$left"
    exit 1
fi

home=$(mktemp -d)
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$home"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$home/runtime"
status=0

# A run cut short once its shortcuts are bound.
for signal in TERM INT; do
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime \
        "$exe" --preview-test >"$home/report" 2>"$home/errors" &
    program=$!
    # Cut short as soon as the daemon lists the run's shortcuts: a report
    # line is no sign of that, as the report may reach the file only as the
    # run ends, once its shortcuts are gone again.
    waited=0
    bound=
    until printf '%s' "$bound" | grep -q "/component/NimbrellaSelfCheck'" || [ $waited -ge 600 ] \
        || ! kill -0 $program 2>/dev/null; do
        sleep 0.2
        waited=$((waited + 1))
        bound=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
            --method org.kde.KGlobalAccel.allComponents)
    done
    kill -$signal $program 2>/dev/null
    wait $program
    program=
    if ! printf '%s' "$bound" | grep -q "/component/NimbrellaSelfCheck'"; then
        echo "SIG$signal: the run had bound no shortcut of its when cut short"
        cat "$home/report" "$home/errors"
        status=1
        continue
    fi
    left=$(left_behind)
    if [ -n "$left" ]; then
        echo "a run cut short by SIG$signal kept its shortcuts in the desktop's settings:"
        echo "$left"
        status=1
    fi
done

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
