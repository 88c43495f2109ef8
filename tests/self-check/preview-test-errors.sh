#!/bin/sh
# An error inside a scenario is that scenario's false field, and the run goes
# on to its closing line. The temporary folder here is so deep that a
# scenario's throw-away folder still fits a path while the schedule file in
# it does not: the system schedule store throws as it reads that file.
# Usage: preview-test-errors.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
unset NIMBRELLA_PREVIEW_TEST_DEFAULTS NIMBRELLA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# 4000 bytes: the check's folder (86 more) fits in 4095, its file (14 more) does not.
deep="$home/tmp"
part=$(printf '%0200d' 0)
while [ $((${#deep} + 201)) -le 4000 ]; do deep="$deep/$part"; done
deep="$deep/$(printf "%0$((4000 - ${#deep} - 1))d" 0)"
mkdir -p "$deep"
export TMPDIR="$deep"

timeout 120 "$exe" --preview-test >"$home/report" 2>"$home/errors"
code=$?
status=0
if [ "$code" -ne 1 ]; then
    echo "the run ended with status $code, not 1"
    status=1
fi
if ! tr ' ' '\n' <"$home/report" | grep -qx 'scheduledRest=false'; then
    echo "scheduledRest was not reported false"
    status=1
fi
if ! grep -q '^entryScriptShortcuts=' "$home/report"; then
    echo "the run stopped before its closing line"
    status=1
fi
if ! grep -q 'self-check step scheduledRest failed' "$home/errors"; then
    echo "the error was not named"
    status=1
fi
[ "$status" -eq 0 ] || { cat "$home/report" "$home/errors"; }
exit "$status"
