#!/bin/sh
# Runs a test executable on a virtual X server of its own. With --two-monitors
# the screen is split into two RandR monitors (1920x1080 and 1280x1024 side by
# side), with --monitors-after-window-manager only once the window manager
# runs (as a user's xrandr does: the window manager learns of them late);
# with --compositor a compositing manager without blur (xcompmgr) runs, under
# xfwm4 its own; with --window-manager openbox manages the windows
# (--window-manager=NAME: xfwm4, kwin_x11 or mutter instead); with --tray a
# tray host (trayer) runs along the top right; with --panel a panel that reserves a strip along the
# top of the first monitor (trayer with a strut) runs before the test starts.
# Exits 77 (a skip to ctest, see nimbrella_display_test) when a needed tool
# is missing, naming it. The program finds the server's
# process id in NIMBRELLA_XSERVER_PID (benchmarks report its CPU).
# Usage: run-on-xvfb.sh [--two-monitors] [--monitors-after-window-manager] [--compositor] [--window-manager[=NAME]] [--tray] [--panel] <test executable> [arguments]
set -u
# Desktop settings in memory: whatever a test's accessibility bus or desktop
# changes there stays with it, out of the user's settings and later tests'.
export GSETTINGS_BACKEND=memory
monitors=false
monitorsLate=false
compositor=false
wm=false
wmname=
tray=false
panel=false
while :; do
    case "${1:-}" in
    --two-monitors) monitors=true; shift ;;
    --monitors-after-window-manager) monitorsLate=true; shift ;;
    --compositor) compositor=true; shift ;;
    --window-manager) wm=true; wmname=openbox; shift ;;
    --window-manager=*) wm=true; wmname=${1#--window-manager=}; shift ;;
    --tray) tray=true; shift ;;
    --panel) panel=true; shift ;;
    *) break ;;
    esac
done
exe=${1:?test executable}
shift
tools=Xvfb
size=1280x1024x24
if $monitors; then
    tools="Xvfb xrandr xwininfo"
    size=3200x1080x24
fi
# xfwm4 composites itself.
xcompmgr=false
if $compositor && [ "$wmname" != xfwm4 ]; then
    xcompmgr=true
    tools="$tools xcompmgr"
fi
if $wm; then
    tools="$tools $wmname xprop"
fi
if $tray || $panel; then
    tools="$tools trayer xwininfo"
fi
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool not installed"
        exit 77
    fi
done
# Xvfb, the helpers and the test each run in a session of their own, ended
# as whole process groups (process-groups.sh); their ids are in the files
# "$work/*.pid".
. "$(dirname "$0")/process-groups.sh"
. "$(dirname "$0")/core-dumps.sh"
work=$(mktemp -d)
# Everything runs in a folder of its own, where a crash leaves its core.
keep=$(pwd)/cores
mkdir "$work/cores"
cd "$work/cores" || exit 1
allow_cores
watchdog=
cleanup() {
    trap - EXIT INT TERM
    report_cores "$work/cores" "$keep"
    end_process_groups $(cat "$work"/*.pid 2>/dev/null)
    [ -n "$watchdog" ] && kill -TERM "-$watchdog" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
watchdog=$(watch_process_groups $$ "$work" "$work/xvfb.pid" "$work/compositor.pid" "$work/window-manager.pid" \
    "$work/tray.pid" "$work/panel.pid" "$work/test.pid")
# Xvfb picks a free display itself, so parallel runs never collide.
numberfile=$work/display
start_group "$work/xvfb.pid" Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$numberfile" >/dev/null 2>&1
for _ in $(seq 50); do
    [ -s "$numberfile" ] && break
    sleep 0.1
done
n=$(tr -dc 0-9 <"$numberfile")
[ -n "$n" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$n" NIMBRELLA_XSERVER_PID="$(cat "$work/xvfb.pid")"
if $xcompmgr; then
    start_group "$work/compositor.pid" xcompmgr >/dev/null 2>&1
    # Tests ask whether it holds the compositing selection; give it a moment.
    sleep 0.5
fi
setMonitors() {
    xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen
    xrandr --setmonitor RIGHT 1280/338x1024/270+1920+0 none
}
if $monitors && ! $monitorsLate; then
    setMonitors
fi
if $wm; then
    case $wmname in
    openbox) start_group "$work/window-manager.pid" openbox --sm-disable >/dev/null 2>&1 ;;
    xfwm4)
        xfwm4compositor=off
        $compositor && xfwm4compositor=on
        start_group "$work/window-manager.pid" xfwm4 --sm-client-disable --compositor=$xfwm4compositor >/dev/null 2>&1 ;;
    kwin_x11) start_group "$work/window-manager.pid" dbus-run-session -- kwin_x11 >/dev/null 2>&1 ;;
    mutter) start_group "$work/window-manager.pid" dbus-run-session -- mutter --x11 --replace >/dev/null 2>&1 ;;
    *) echo "unknown window manager $wmname"; exit 1 ;;
    esac
    # Managing once it names itself on the root window.
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    export NIMBRELLA_TEST_WINDOW_MANAGER=$wmname
    # Its process group, for tests that hold the window manager back a moment.
    NIMBRELLA_TEST_WINDOW_MANAGER_GROUP=$(cat "$work/window-manager.pid")
    export NIMBRELLA_TEST_WINDOW_MANAGER_GROUP
    # Its compositor takes the compositing selection a moment later.
    $compositor && [ "$wmname" = xfwm4 ] && sleep 0.5
fi
if $monitors && $monitorsLate; then
    setMonitors
fi
if $tray; then
    start_group "$work/tray.pid" trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1
    # It takes the tray selection as it maps its panel; Qt asks only once
    # whether a tray host runs.
    for _ in $(seq 50); do
        xwininfo -name panel >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 0.3
fi
if $panel; then
    start_group "$work/panel.pid" trayer --edge top --align left --widthtype pixel --width 400 --height 30 \
        --SetDockType true --SetPartialStrut true >/dev/null 2>&1
    # Qt reads the work area the panel leaves as it starts, and the program
    # the strip it reserves: wait until the window manager lists a window that
    # reserves it (a busy machine takes well over a moment).
    for _ in $(seq 100); do
        reserved=false
        for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
            xprop -id "$id" _NET_WM_STRUT_PARTIAL 2>/dev/null | grep -q '=' && reserved=true && break
        done
        if $reserved || { [ -z "$wmname" ] && xwininfo -name panel >/dev/null 2>&1; }; then
            break
        fi
        sleep 0.1
    done
    sleep 0.3
fi
# In the background, so that an interrupt reaches the clean-up at once.
export QT_QPA_PLATFORM=xcb
start_group "$work/test.pid" "$exe" "$@"
wait $!
status=$?
exit "$status"

