#!/usr/bin/env bash
# Idle wake-ups of the whole program: Nimbrella runs on a virtual X server
# with a tray host (trayer) and a session bus, nobody touches it, and the
# times its threads were woken (/proc/<pid>/task/*/schedstat) are counted
# over a stretch of idle time. Runs once with the health reminders off,
# once with the built-in reminders switched on, and once more with the
# standing reminder counting continuous use (sampled every 10 s by design).
#
# Usage: tests/bench/idle-wakeups.sh [--seconds N] [nimbrella ...]
# Several executables (an older build first, say) are measured side by side.
# Needs Xvfb, trayer, dbus-run-session and python3.
set -euo pipefail

seconds=180
# Start-up ends with a few one-shot timers (the last about 30 s in).
settle=40
if [ "${1:-}" = --seconds ]; then
    seconds=$2
    shift 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
executables=("$@")
[ ${#executables[@]} -gt 0 ] || executables=("$root/build/main/nimbrella")
for tool in Xvfb trayer dbus-run-session python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool not installed"; exit 0; }
done

work=$(mktemp -d)
server=""
tray=""
# Under errexit a failing wait (a killed child's status) would end the clean-up
# before the X server is gone.
cleanup() {
    set +e
    [ -n "$tray" ] && kill "$tray" 2>/dev/null && wait "$tray" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray=$!
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS NIMBRELLA_PLATFORM
export QT_QPA_PLATFORM=xcb

# Writes the settings of one variant: off, on (the built-in standing, water
# and eye-rest reminders every day, their windows closed for the next half
# hour so that no occurrence falls into the measurement) or continuous (the
# standing one counting use, its window open all day).
write_settings() {
    local folder=$1 variant=$2
    mkdir -p "$folder"
    chmod 700 "$folder"
    python3 - "$folder/local.prototype.nimbrella.plist" "$variant" <<'PY'
import json, plistlib, sys, time
path, variant = sys.argv[1], sys.argv[2]
settings = {}
if variant != "off":
    now = time.localtime()
    minute = now.tm_hour * 60 + now.tm_min
    # A window over midnight from half an hour ahead to a minute ago.
    start, end = (minute + 30) % 1440, (minute - 1) % 1440
    def builtin(uuid, kind, minutes):
        r = {"id": uuid, "kind": kind, "title": "", "enabled": True, "schedule": "interval",
             "intervalMinutes": minutes, "hour": 9, "minute": 0, "date": 0,
             "weekdays": [1, 2, 3, 4, 5, 6, 7], "intervalStartMinute": start, "intervalEndMinute": end}
        if kind == "standing" and variant == "continuous":
            r.update(continuousUse=True, intervalStartMinute=0, intervalEndMinute=1439)
        return r
    reminders = [builtin("F6ACCCE2-F7DA-408B-9D9A-A5321C19517A", "standing", 60),
                 builtin("575806B9-34F0-4052-B840-57A816DC99AC", "water", 45),
                 builtin("73374D05-102B-402C-B9B6-A541A5BC7228", "eyeRest", 30)]
    state = {"reminders": reminders, "nextDates": []}
    settings["healthReminderState"] = json.dumps(state).encode()
    settings["healthRemindersEnabled"] = True
with open(path, "wb") as f:
    plistlib.dump(settings, f)
PY
}

# One line per thread: its name, run count and CPU time in ns (schedstat).
wakeups() {
    local t
    for t in /proc/"$1"/task/*; do
        printf '%s\t%s\t%s\n' "$(cat "$t/comm" 2>/dev/null)" \
            "$(awk '{print $3}' "$t/schedstat" 2>/dev/null)" "$(awk '{print $1}' "$t/schedstat" 2>/dev/null)"
    done
}

measure() {
    local exe=$1 variant=$2 home pid before after
    home="$work/home-$variant"
    rm -rf "$home"
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    write_settings "$home/config/local.prototype.nimbrella" "$variant"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
        dbus-run-session -- "$exe" >"$home/log" 2>&1 &
    local session=$!
    # The program is the session's child.
    for _ in $(seq 100); do
        pid=$(pgrep -P "$session" -f "$(basename "$exe")" | head -1 || true)
        [ -n "$pid" ] && break
        sleep 0.1
    done
    if [ -z "$pid" ]; then
        echo "$exe did not start"; cat "$home/log"; kill "$session" 2>/dev/null; return 1
    fi
    sleep "$settle"
    wakeups "$pid" >"$home/before"
    sleep "$seconds"
    wakeups "$pid" >"$home/after"
    # A program that ended early would read as perfectly quiet.
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$variant: $exe ended during the measurement"; cat "$home/log"; wait "$session" 2>/dev/null; return 1
    fi
    kill "$pid" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
    # Threads are matched by name and position; the per-thread figures show
    # which part of the program wakes.
    python3 - "$home/before" "$home/after" "$seconds" "$variant" <<'PY'
import sys
def read(path):
    return [line.rstrip("\n").split("\t") for line in open(path) if "\t" in line]
before, after, seconds, variant = read(sys.argv[1]), read(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
counts, cpu = {}, 0
for i, (name, n, ns) in enumerate(after):
    same = i < len(before) and before[i][0] == name
    key = name if name not in counts else f"{name}#{i}"
    counts[key] = int(n or 0) - (int(before[i][1] or 0) if same else 0)
    cpu += int(ns or 0) - (int(before[i][2] or 0) if same else 0)
total = sum(counts.values())
busiest = ", ".join(f"{k} {v}" for k, v in sorted(counts.items(), key=lambda kv: -kv[1]) if v)
print(f"{variant:<11} {total:6d} wake-ups in {seconds:.0f} s = {total / seconds:.3f}/s, "
      f"CPU {cpu / 1e6:.1f} ms   [{busiest}]")
PY
}

for exe in "${executables[@]}"; do
    echo "$exe (tray host: trayer, idle for ${seconds} s after ${settle} s)"
    for variant in off on continuous; do
        measure "$exe" "$variant"
    done
done
