#!/bin/sh
# A self-check cut short by SIGTERM or SIGINT never passes: the run stops
# for the signal and ends with its status (128 + its number), on the Linux
# platform and on the simulated one, wherever in the run the signal comes:
# during the checks, among and inside the scenarios, and during the last,
# asynchronous one.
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
# A run that has ended before the signal could be sent (a loaded machine
# can run the steps left faster than this script looks) says nothing of
# it: that case is tried again.
interrupt() {
    tries=0
    while ! interrupt_once "$@"; do
        tries=$((tries + 1))
        if [ $tries -ge 3 ]; then
            echo "$1: the run ended before the signal $3 could be sent after $2=, three times"
            status=1
            return
        fi
    done
}

interrupt_once() {
    platform=$1 field=$2 signal=$3 expected=$4
    out="$home/out" errors="$home/errors"
    # The shell truncates them in the background job, a moment later: the
    # last run's report must not pass for this one's.
    rm -f "$out" "$errors"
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
            return 0
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    if ! kill -"$signal" $pid 2>/dev/null; then
        wait $pid
        pid=
        return 1
    fi
    wait $pid
    code=$?
    pid=
    if [ "$code" -ne "$expected" ]; then
        echo "$platform: SIGTERM/SIGINT ($signal) after $field= ended the run with status $code, not $expected"
        cat "$out" "$errors"
        status=1
    elif grep -q "not handled in time" "$errors"; then
        # The same status, but from the fallback that ends a program whose
        # event loop never took the signal: the run did not stop for it.
        echo "$platform: the run never stopped for SIGTERM/SIGINT ($signal) after $field=; only the fallback ended it"
        cat "$out" "$errors"
        status=1
    fi
    return 0
}

# Early in the checks, as the scenarios begin, and part-way through the
# scenario that prints reminderAutomation= as it goes.
interrupt linux batteryIndicator TERM 143
interrupt linux presentationProtection TERM 143
interrupt linux presentationProtection INT 130
interrupt linux reminderAutomation TERM 143
# The last scenario waits for entry scripts after line 21.
interrupt linux framesBefore TERM 143
interrupt fake presentationProtection TERM 143
interrupt fake framesBefore INT 130
exit "$status"
