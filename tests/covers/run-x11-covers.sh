#!/bin/sh
# Runs the X11 cover test on a virtual server with two RandR monitors.
# Usage: run-x11-covers.sh <covers_x11_tests executable>. Skips (exit 0) when
# Xvfb, xrandr or xwininfo is missing.
set -u
exe=${1:?covers_x11_tests executable}
for tool in Xvfb xrandr xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool not installed"
        exit 0
    fi
done
n=93
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 3200x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT INT TERM
for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.3
done
export DISPLAY=":$n"
xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen
xrandr --setmonitor RIGHT 1280/338x1024/270+1920+0 none
QT_QPA_PLATFORM=xcb "$exe"
