#!/bin/sh
# Checks that the display test runners leave no process behind: a compositor
# or window manager, its session bus, Xvfb, the test itself, when the test
# ends, when the runner is interrupted, and when it is killed outright as
# ctest does on a time-out. Each run happens in a PID namespace of its own,
# whose process list afterwards holds only this script.
# Exits 77 when not root (a PID namespace needs it) or when no runner's tools
# are installed.
# Usage: runners-leave-nothing.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a PID namespace needs root"
    exit 77
fi
if [ "${1:-}" != --inside ]; then
    exec unshare --pid --fork --kill-child --mount-proc sh "$0" --inside
fi

shared=$(mktemp -d)
chmod 777 "$shared"
trap 'rm -rf "$shared"' EXIT

# What runs besides this script (pid 1), other than zombies and ps itself,
# into "$shared/left" (not in a subshell, which would be listed).
leftovers() {
    ps -eo pid=,ppid=,stat=,comm= >"$shared/ps"
    awk '$1 != 1 && $3 !~ /^Z/ && !($4 == "ps" && $2 == 1)' "$shared/ps" >"$shared/left"
}

failed=
ran=
# run <runner> <options> <ending: end|interrupt|kill>
run() {
    runner=$1 options=$2 ending=$3
    ready=$shared/ready
    rm -f "$ready"
    # A command run in the background ignores interrupts; the runner must
    # not, as under ctest.
    # A runner named by a relative path is started from its folder, as by
    # hand, and must still find its helpers once it has changed folder.
    case $runner in
    ./*) cd "$here" ;;
    *) runner=$here/$runner ;;
    esac
    case $ending in
    end) env --default-signal=INT sh "$runner" $options sh -c "touch '$ready'" >"$shared/log" 2>&1 & ;;
    *) env --default-signal=INT sh "$runner" $options sh -c "touch '$ready'; exec sleep 600" >"$shared/log" 2>&1 & ;;
    esac
    pid=$!
    case $runner in ./*) cd - >/dev/null ;; esac
    if [ "$ending" != end ]; then
        for _ in $(seq 300); do
            [ -e "$ready" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        case $ending in
        interrupt) kill -INT "$pid" ;;
        kill) kill -KILL "$pid" ;;
        esac
    fi
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAILED $runner $options, $ending: the runner did not end within a minute"
        kill -KILL "$pid"
        failed=1
    fi
    wait "$pid"
    status=$?
    if [ "$status" -eq 77 ]; then
        echo "$runner $options: $(grep '^skipped' "$shared/log")"
        return
    fi
    if [ ! -e "$ready" ]; then
        echo "FAILED $runner $options: the test did not run (status $status)"
        cat "$shared/log"
        failed=1
        return
    fi
    ran=1
    # After a kill the runner's watchdog ends the rest within seconds.
    for _ in $(seq 100); do
        leftovers
        [ -s "$shared/left" ] || break
        [ "$ending" = kill ] || break
        sleep 0.1
    done
    if [ -s "$shared/left" ]; then
        echo "FAILED $runner $options, $ending: left running"
        cat "$shared/left"
        failed=1
        # The next run starts from nothing.
        for p in $(awk '{ print $1 }' "$shared/left"); do kill -KILL "$p" 2>/dev/null; done
        sleep 0.5
    else
        echo "ok $runner $options, $ending"
    fi
}

for ending in end interrupt kill; do
    run run-on-wayland.sh --sway $ending
    run ./run-on-wayland.sh --sway $ending
    run run-on-wayland.sh --nested-sway $ending
    run run-on-wayland.sh --kwin $ending
    run run-on-wayland.sh --mutter $ending
    run run-on-wayland.sh "--mutter --screenshots" $ending
    run run-on-xvfb.sh "--compositor --tray --window-manager=mutter" $ending
    run run-on-xvfb.sh --window-manager=kwin_x11 $ending
    run run-on-xvfb.sh "--two-monitors --window-manager --panel" $ending
done
[ -z "$failed" ] || exit 1
[ -n "$ran" ] || { echo "skipped: no runner's tools are installed"; exit 77; }
echo "no runner left a process behind"
