#!/bin/sh
# A self-check cut short by SIGTERM or SIGINT never passes: the run ends with
# the signal's status (128 + its number), on the Linux platform and on the
# simulated one, wherever in the run the signal comes: among the scenarios
# (whose nested waits take the signal) and during the last, asynchronous one.
# Usage: preview-test-interrupted.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}

home=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null; rm -rf "$home"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
unset NIMBRELLA_PREVIEW_TEST_DEFAULTS
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

status=0
# interrupt <platform> <report field> <signal> <status>: starts a run, sends
# the signal once the report has printed the field, and checks the status.
interrupt() {
    platform=$1 field=$2 signal=$3 expected=$4
    out="$home/out" errors="$home/errors"
    if [ "$platform" = fake ]; then
        NIMBRELLA_PLATFORM=fake "$exe" --preview-test >"$out" 2>"$errors" &
    else
        env -u NIMBRELLA_PLATFORM "$exe" --preview-test >"$out" 2>"$errors" &
    fi
    pid=$!
    waited=0
    until grep -q "$field=" "$out" 2>/dev/null; do
        if ! kill -0 $pid 2>/dev/null || [ $waited -ge 1200 ]; then
            echo "$platform: the run ended or hung before it printed $field="
            cat "$out" "$errors"
            kill -KILL $pid 2>/dev/null
            wait $pid
            pid=
            status=1
            return
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    kill -"$signal" $pid
    wait $pid
    code=$?
    pid=
    if [ "$code" -ne "$expected" ]; then
        echo "$platform: SIGTERM/SIGINT ($signal) after $field= ended the run with status $code, not $expected"
        cat "$out" "$errors"
        status=1
    fi
}

# The scenarios run between these report lines.
interrupt linux presentationProtection TERM 143
interrupt linux presentationProtection INT 130
# The last scenario waits for entry scripts after line 21.
interrupt linux framesBefore TERM 143
interrupt fake presentationProtection TERM 143
interrupt fake framesBefore INT 130
exit "$status"
