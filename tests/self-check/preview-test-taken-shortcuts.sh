#!/bin/sh
# Inside a whole Plasma session, where KDE's shortcut daemon binds the keys:
# another program holds the run's keys of "Meeting Mode" and "All Displays",
# so the desktop does not bind them for the run (though its portal lists
# them with their keys) and they can never arrive. The self-check must say
# so in the fields that count on them (the all-displays shortcut, the mode
# shortcuts, and the entry scripts a mode's key starts), and only there.
# Usage: preview-test-taken-shortcuts.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The run's keys for them, Ctrl+Super+Alt+Shift+M and +A, as KDE's daemon
# stores keys.
for key in 'grabMeeting 503316557' 'grabAllDisplays 503316545'; do
    set -- $key
    action="['othertool', '$1', 'Other Tool', '$1']"
    gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
        --method org.kde.KGlobalAccel.doRegister "$action" >/dev/null || exit 1
    gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
        --method org.kde.KGlobalAccel.setShortcut "$action" "[$2]" 2 >/dev/null || exit 1
done

mkdir -p "$home/config" "$home/data"
mkdir -m 700 "$home/runtime"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime \
    "$exe" --preview-test >"$home/report" 2>"$home/log"
code=$?
status=0
if [ "$code" -eq 0 ]; then
    echo "the run passed although one of its shortcuts is not bound"
    status=1
fi
for field in allDisplayShortcut modeShortcuts entryScriptShortcuts; do
    if ! grep -q "\b$field=false\b" "$home/report"; then
        echo "$field is not reported false"
        status=1
    fi
done
others=$(grep -o '[A-Za-z]*=false' "$home/report" | grep -v -e '^allDisplayShortcut=' -e '^modeShortcuts=' -e '^entryScriptShortcuts=')
if [ -n "$others" ]; then
    echo "other fields failed too: $others"
    status=1
fi
[ "$status" -eq 0 ] || cat "$home/report"
exit "$status"
