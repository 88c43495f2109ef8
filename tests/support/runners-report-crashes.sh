#!/bin/sh
# Checks that a process crashing under a display test runner leaves its
# backtrace in the test's output and its core kept: a program started by the
# test is made to abort (SIGABRT, as a failed assertion does), on Xvfb and on
# headless sway, where the test runs as another user.
# Exits 77 when gdb or every runner's tools are missing, or when the kernel
# writes cores elsewhere than the crashing process's folder.
# Usage: runners-report-crashes.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v gdb >/dev/null 2>&1 || { echo "skipped: gdb not installed"; exit 77; }
case $(cat /proc/sys/kernel/core_pattern) in
*/* | '|'*) echo "skipped: the kernel writes cores elsewhere ($(cat /proc/sys/kernel/core_pattern))"; exit 77 ;;
esac
shared=$(mktemp -d)
chmod 755 "$shared"
trap 'rm -rf "$shared"' EXIT
cd "$shared" || exit 1

failed=
ran=
for runner in "run-on-xvfb.sh" "run-on-wayland.sh --sway"; do
    # The test's child aborts; the test ends with its status.
    sh "$here/"$runner sh -c 'sleep 600 & kill -ABRT $!; wait $!' >log 2>&1
    status=$?
    if [ "$status" -eq 77 ]; then
        echo "$runner: $(grep '^skipped' log)"
        continue
    fi
    ran=1
    kept=$(sed -n 's/^a process crashed: .*; its core is kept at //p' log | head -n 1)
    if [ -z "$kept" ] || [ ! -s "$kept" ] || ! grep -q '^#0 ' log; then
        echo "FAILED $runner: no crash report with a backtrace and a kept core (status $status)"
        cat log
        failed=1
    else
        echo "ok $runner"
    fi
    rm -rf cores
done
[ -z "$failed" ] || exit 1
[ -n "$ran" ] || { echo "skipped: no runner's tools are installed"; exit 77; }
