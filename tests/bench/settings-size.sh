#!/usr/bin/env bash
# What a large settings file costs: for settings files of many small integer
# keys, the time from launch to the first automation answer, the peak memory
# until then, the time the log gives for reading the file, the time of one
# change (each change writes the whole file again), and the time from a
# termination signal to the program's end, sent into a start a few seconds
# after launch, once the program has a handler of its own for it (before,
# the signal's default action ends it at once).
# The program runs on the fake platform, off screen, in a home of its own.
#
# Usage: tests/bench/settings-size.sh [--keys "100000 300000 1000000"]
#                                      [--signal-after SECONDS] [build folder]
# The build folder (default ./build) must hold main/nimbrella. Needs python3.
set -euo pipefail

keys="100000 300000 1000000"
signal_after=5
while [ $# -gt 0 ]; do
    case $1 in
    --keys) keys=$2; shift 2 ;;
    --signal-after) signal_after=$2; shift 2 ;;
    *) break ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/main/nimbrella" ] || { echo "missing $build/main/nimbrella: cmake --build $build --target nimbrella"; exit 1; }
command -v python3 >/dev/null || { echo "skipped: python3 not installed"; exit 0; }

python3 - "$build/main/nimbrella" "$signal_after" $keys <<'PY'
import json, os, shutil, signal, subprocess, sys, tempfile, time

nimbrella, signal_after, counts = sys.argv[1], float(sys.argv[2]), [int(k) for k in sys.argv[3:]]
READY_LIMIT = 120.0   # seconds a start may take before it counts as not ready
END_LIMIT = 120.0     # seconds a signalled program may take to end
running = []


def stop_all(*_):
    for app in running:
        if app.poll() is None:
            app.kill()
            app.wait()
    sys.exit(1)


signal.signal(signal.SIGINT, stop_all)
signal.signal(signal.SIGTERM, stop_all)


def settings_file(home, count):
    """A settings file as the program writes it, with `count` integer keys."""
    folder = os.path.join(home, "config/local.prototype.nimbrella")
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "local.prototype.nimbrella.plist")
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n')
        for i in range(count):
            f.write(f"\t<key>benchKey{i:07d}</key>\n\t<integer>{i % 100}</integer>\n")
        f.write("\t<key>nimboLocalAutomationEnabled</key>\n\t<true/>\n</dict>\n</plist>\n")
    os.chmod(path, 0o600)
    return os.path.getsize(path)


def environment(home, runtime):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen", NIMBRELLA_PLATFORM="fake")
    return env


def call(env, tool, arguments=None):
    request = json.dumps({"tool": tool, "arguments": arguments or {}})
    try:
        out = subprocess.run([nimbrella, "--automation", request], env=env, capture_output=True, timeout=60).stdout
        return json.loads(out or b"{}").get("ok", False)
    except (subprocess.TimeoutExpired, ValueError):
        return False


def launch(home, runtime, env):
    app = subprocess.Popen([nimbrella], env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(home, "stderr.log"), "ab"))
    running.append(app)
    return app


def end(app, limit):
    """Sends SIGTERM; seconds until the program ended, or None past `limit`."""
    sent = time.monotonic()
    app.send_signal(signal.SIGTERM)
    try:
        app.wait(timeout=limit)
        return time.monotonic() - sent
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
        return None


def figure(value, limit):
    return f"{value:.2f} s" if value is not None else f"> {limit:.0f} s"


def peak_megabytes(pid):
    """The most memory the process has held resident so far."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return None


def logged_read(home):
    """What the log says reading the file took, in seconds."""
    try:
        with open(os.path.join(home, "stderr.log"), errors="replace") as f:
            for line in f:
                if " is large (" in line and " ms to read" in line:
                    return int(line.split(" and took ")[1].split(" ms")[0]) / 1000
    except (FileNotFoundError, IndexError, ValueError):
        pass
    return None


def catches_sigterm(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (signal.SIGTERM - 1)) & 1 == 1
    except FileNotFoundError:
        pass
    return False


print(f"{'keys':>9} {'file':>8} {'to first answer':>16} {'peak':>8} {'log: read':>10} {'one change':>11} "
      f"{'signal at':>10} {'signal to end':>14}")
for count in counts:
    work = tempfile.mkdtemp(prefix="nimbrella-settings-size-")
    try:
        home, runtime = os.path.join(work, "home"), os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = environment(home, runtime)

        def fresh_home():
            """A first launch with the large file: the start writes its settings too."""
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(os.path.join(home, "data"))
            return settings_file(home, count)

        size = fresh_home()

        started = time.monotonic()
        app = launch(home, runtime, env)
        ready = None
        while time.monotonic() - started < READY_LIMIT and app.poll() is None:
            if call(env, "get_status"):
                ready = time.monotonic() - started
                break
            time.sleep(0.1)
        peak = peak_megabytes(app.pid) if ready is not None else None
        read = logged_read(home)
        changes = []
        if ready is not None:
            for n in range(3):
                before = time.monotonic()
                if call(env, "set_text", {"text": f"Look away {n}"}):
                    changes.append(time.monotonic() - before)
        change = sorted(changes)[len(changes) // 2] if changes else None
        change_text = figure(change, 60) if ready is not None else "-"
        end(app, END_LIMIT)

        # A start interrupted: the signal comes while the program still reads
        # or writes its settings (or has just become ready, when it is fast).
        fresh_home()
        started = time.monotonic()
        app = launch(home, runtime, env)
        while not catches_sigterm(app.pid) and app.poll() is None and time.monotonic() - started < READY_LIMIT:
            time.sleep(0.005)
        time.sleep(max(0.0, signal_after - (time.monotonic() - started)))
        sent = time.monotonic() - started
        to_end = end(app, END_LIMIT)
        peak_text = f"{peak:.0f} MB" if peak is not None else "-"
        read_text = f"{read:.2f} s" if read is not None else "-"
        print(f"{count:>9} {size / 1e6:>6.1f}MB {figure(ready, READY_LIMIT):>16} {peak_text:>8} {read_text:>10} {change_text:>11} "
              f"{sent:>8.1f} s {figure(to_end, END_LIMIT):>14}", flush=True)
    finally:
        stop_all_left = [a for a in running if a.poll() is None]
        for a in stop_all_left:
            a.kill()
            a.wait()
        running.clear()
        shutil.rmtree(work, ignore_errors=True)
PY
