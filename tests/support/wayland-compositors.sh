#!/bin/sh
# Runs every Wayland cover and display control check on headless mutter and
# KWin as well as sway (the test suite runs all of them on sway and the
# checks that concern those desktops on KWin and mutter). Each compositor
# that is not installed is reported as skipped.
# Usage: tests/support/wayland-compositors.sh [build folder]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
exes="$build/tests/covers/covers_wayland_tests $build/tests/displays/displays_wayland_tests"
for exe in $exes; do
    if [ ! -x "$exe" ]; then
        echo "build the tests first: $exe is missing"
        exit 1
    fi
done
failed=
for compositor in sway mutter kwin; do
    for exe in $exes; do
        echo "== $compositor: $(basename "$exe")"
        sh "$here/run-on-wayland.sh" --$compositor "$exe"
        status=$?
        # 77: the compositor is not installed (the runner said so).
        [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || failed="$failed $compositor/$(basename "$exe")"
    done
done
if [ -n "$failed" ]; then
    echo "failed on:$failed"
    exit 1
fi
echo "passed (or skipped where not installed) on sway, mutter and KWin"
