#!/usr/bin/env bash
# Makes main/start-up-functions.txt again: the functions of the application
# module that a start into the tray runs, which the linker places side by side.
# The program starts as program-cost.sh starts it (a virtual X server with two
# monitors, a tray host, a session bus, a home past its first launch with local
# automation on) under valgrind's call counter, and stays idle in the tray for
# a while before it is asked to quit.
# With --rest it makes main/rest-functions.txt instead, laid out right after
# them: the functions that the rests program-cost.sh measures run (a rest and a
# short rest with the default cover on both monitors) and a start does not.
#
# Usage: tests/bench/start-up-functions.sh [--seconds N] [--rest] [build folder]
# Run it when start-up or cover code has changed much; the build folder
# (default ./build) must hold main/nimbrella. Needs Xvfb, xrandr, trayer,
# dbus-daemon, valgrind, nm and python3.
set -euo pipefail

seconds=60
rest=""
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rest) rest=1; shift ;;
    *) break ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
module=$build/main/nimbrella-application.so
[ -x "$build/main/nimbrella" ] && [ -f "$module" ] || { echo "missing $build/main/nimbrella: cmake --build $build --target nimbrella"; exit 1; }
for tool in Xvfb xrandr trayer dbus-daemon valgrind nm python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done

work=$(mktemp -d)
source "$root/tests/bench/two-monitor-desk.sh"
start_desk "$work"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/local.prototype.nimbrella" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
python3 -c 'import plistlib, sys; plistlib.dump({"nimboLocalAutomationEnabled": True}, open(sys.argv[1], "wb"))' \
    "$XDG_CONFIG_HOME/local.prototype.nimbrella/local.prototype.nimbrella.plist"
# The first launch shows the quick setup window, which is not what a start runs.
timeout 10 "$build/main/nimbrella" >/dev/null 2>&1 || true

valgrind --tool=callgrind --callgrind-out-file="$work/calls" --dump-instr=no --compress-strings=no \
    --compress-pos=no --demangle=no "$build/main/nimbrella" >"$work/log" 2>&1 &
program=$!
sleep "$seconds"
out=$root/main/start-up-functions.txt
if [ -n "$rest" ]; then
    # Only what runs from here on is counted.
    callgrind_control --zero "$program" >/dev/null
    # Under valgrind the program may answer after the client gave up; what it
    # was asked still happens, and too few functions counted fail below.
    automation() { "$build/main/nimbrella" --automation "$1" >/dev/null || echo "no answer in time to $1"; }
    automation '{"tool": "set_rest_mode", "arguments": {"enabled": true, "scope": "all"}}'
    sleep 30
    automation '{"tool": "set_rest_mode", "arguments": {"enabled": false, "scope": "all"}}'
    sleep 15
    automation '{"tool": "start_short_rest", "arguments": {}}'
    sleep 30
    automation '{"tool": "set_rest_mode", "arguments": {"enabled": false, "scope": "all"}}'
    sleep 15
    out=$root/main/rest-functions.txt
fi
kill -TERM "$program"
wait "$program" || { echo "the program did not end well under valgrind:"; tail -20 "$work/log"; exit 1; }

python3 - "$work/calls" "$module" "$out" "$rest" "$root/main/start-up-functions.txt" <<'PY'
import os, subprocess, sys

calls, module, out, rest, start_up = sys.argv[1:]
defined = set()
for line in subprocess.run(["nm", "--defined-only", module], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 3 and fields[1] in "tTWw":
        defined.add(fields[2])
run, image = set(), None
with open(calls, errors="replace") as f:
    for line in f:
        if line.startswith("ob="):
            image = line[3:].strip()
        elif line.startswith("fn=") and image and os.path.realpath(image) == os.path.realpath(module):
            run.add(line[3:].strip())
names = run & defined
if not rest:
    # Run as the module loads, unseen by the call counter: the resolvers the
    # dynamic loader calls to pick a function's variant for this processor,
    # and the C runtime's frame_dummy.
    names |= {name for name in defined if name.endswith(".resolver") or name in ("frame_dummy", "register_tm_clones")}
if rest:
    with open(start_up) as f:
        names -= set(f.read().split())
names = sorted(names)
if len(names) < 100:
    sys.exit(f"only {len(names)} functions of the module ran: did the program {'rest' if rest else 'start'}?")
with open(out, "w") as f:
    f.write("\n".join(names) + "\n")
print(f"{len(names)} functions written to {out}")
PY
