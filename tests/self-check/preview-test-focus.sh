#!/bin/sh
# focusUnchanged under a window manager that names its active window: true
# when the run leaves the desktop's focus as it found it, false when another
# program comes to the front during the run (which then fails). On sway and
# KWin (WAYLAND_DISPLAY set) another program's window is active from the
# start, so that the undisturbed run shows the compositor's own answer.
# Usage: preview-test-focus.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}

home=$(mktemp -d)
other=
first=
trap 'kill $other $first 2>/dev/null; rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
unset NIMBRELLA_PREVIEW_TEST_DEFAULTS NIMBRELLA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

status=0
focus() { tr ' ' '\n' <"$1" | grep '^focusUnchanged=' ; }

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    if ! command -v zenity >/dev/null 2>&1; then
        echo "skipped: zenity not installed"
        exit 77
    fi
    GDK_BACKEND=wayland zenity --info --title "first program" --text "first program" >/dev/null 2>&1 &
    first=$!
    if [ "${NIMBRELLA_TEST_COMPOSITOR:-sway}" = sway ]; then
        for _ in $(seq 100); do
            swaymsg '[title="first program"] focus' >/dev/null 2>&1 && break
            sleep 0.1
        done
    else
        # KWin activates a new window itself; nothing here asks it which.
        sleep 2
    fi
fi

timeout 120 "$exe" --preview-test >"$home/calm" 2>"$home/calm-errors"
if [ "$(focus "$home/calm")" != "focusUnchanged=true" ]; then
    echo "a run nobody disturbed did not keep the focus:"
    cat "$home/calm" "$home/calm-errors"
    status=1
fi
if [ -n "$first" ] && grep -q "does not say which window is active" "$home/calm"; then
    echo "the compositor's active window was not followed:"
    cat "$home/calm"
    status=1
fi

timeout 120 "$exe" --preview-test >"$home/disturbed" 2>"$home/disturbed-errors" &
run=$!
# Another program opens its window once the run is under way; the window
# manager makes it active.
for _ in $(seq 300); do
    grep -q '^batteryIndicator=' "$home/disturbed" 2>/dev/null && break
    sleep 0.1
done
if [ -n "$first" ]; then
    GDK_BACKEND=wayland zenity --info --title "another program" --text "another program" >/dev/null 2>&1 &
else
    xmessage -name other-program "another program" >/dev/null 2>&1 &
fi
other=$!
wait $run
code=$?
if [ "$(focus "$home/disturbed")" != "focusUnchanged=false" ] || [ "$code" -eq 0 ]; then
    echo "another program came to the front, yet the run said (exit $code):"
    cat "$home/disturbed" "$home/disturbed-errors"
    status=1
fi
exit "$status"
