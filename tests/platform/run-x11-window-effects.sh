#!/bin/sh
# Runs the X11 window effects test on a virtual server.
# Usage: run-x11-window-effects.sh <platform_x11_tests executable>. Skips
# (exit 0) when Xvfb is missing.
set -u
exe=${1:?platform_x11_tests executable}
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "skipped: Xvfb not installed"
    exit 0
fi
n=113
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT INT TERM
for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.3
done
DISPLAY=":$n" QT_QPA_PLATFORM=xcb "$exe"
