#!/usr/bin/env bash
# What the whole program costs as the user pays it, beside a reference
# measured in the same run: Nimbrella and a minimal Qt Widgets tray program
# (bench_tray_reference) run on a virtual X server with two monitors, a tray
# host (trayer) and a session bus.
#
# - idle in the tray: resident memory once start-up is over, against the
#   reference and against the figure recorded in tests/bench/measurements.md
#   (said plainly when it grew by more than 1 MB since), the time from start
#   to the tray icon embedded in the tray host, against the reference, and
#   the program's wake-ups a second;
# - a rest on both monitors with the default cover, started through
#   "nimbrella --automation": CPU, wake-ups a second and the X server's CPU;
#   then a short rest, whose covers also count the rest down;
# - memory: resident before a short rest with the default cover, each second
#   over its first minute (the highest figure and the last, against the idle
#   figure plus one and a half times the covers' own pixels on two monitors,
#   twice on one) and after it
#   (against the idle figure plus 3 MB); each also without the clean pages of files
#   (code, data and fonts the kernel can drop and read again), which count in
#   the resident figure; and the time from "set_rest_mode" to every cover
#   shown, and from "start_short_rest" to its covers shown once the first
#   rest's pages were given back; on both monitors and then on the first
#   alone;
# - the same rest with the tidal glow cover, against what bench_covers
#   reports for tidal glow with the rest's clock on each of the same two
#   monitors, in the same X server.
# Nimbrella runs in homes past their first launch, whose quick setup window
# would otherwise stay open through every figure.
# Each figure is the median of several runs, printed beside its target.
#
# Usage: tests/bench/program-cost.sh [--runs N] [--seconds N] [--memory] [build folder]
# --memory measures only memory, idle and in the rests, and the time to show
# the rests' covers.
# The build folder (default ./build) must hold the benchmarks:
#   cmake --build build --target nimbrella benchmarks
# Needs Xvfb, xrandr, xwininfo, xdotool, trayer, dbus-daemon and python3.
set -euo pipefail

runs=3
seconds=20
only=""
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --memory) only=memory; shift ;;
    *) break ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
needed="main/nimbrella tests/bench/bench_tray_reference tests/covers/bench_covers"
[ "$only" = memory ] && needed="main/nimbrella tests/bench/bench_tray_reference"
for file in $needed; do
    [ -x "$build/$file" ] || { echo "missing $build/$file: cmake --build $build --target nimbrella benchmarks"; exit 1; }
done
for tool in Xvfb xrandr xwininfo xdotool trayer dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool not installed"; exit 0; }
done

work=$(mktemp -d)
source "$root/tests/bench/two-monitor-desk.sh"
start_desk "$work"

python3 - "$build" "$work" "$runs" "$seconds" "$server" "$only" "$root/tests/bench/measurements.md" <<'PY'
import json, os, plistlib, re, signal, statistics, subprocess, sys, time

build, work, runs, seconds, server = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
everything = sys.argv[6] != "memory"
measurements = sys.argv[7]
nimbrella = os.path.join(build, "main/nimbrella")
reference = os.path.join(build, "tests/bench/bench_tray_reference")
bench_covers = os.path.join(build, "tests/covers/bench_covers")
tick = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of a process (all its threads)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def thread_wakeups(pid):
    """Times each thread woke from sleep (voluntary context switches), by
    thread: unlike run counts, a loaded machine preempting the threads does
    not inflate them."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            counts[task] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass
    return counts


def busiest(before, after, seconds):
    """The threads that woke most between two readings, a second."""
    by_name = {}
    for task, (name, count) in after.items():
        by_name[name] = by_name.get(name, 0) + count - before.get(task, (name, 0))[1]
    top = sorted(by_name.items(), key=lambda kv: -kv[1])[:4]
    return ", ".join(f"{name} {count / seconds:.1f}" for name, count in top if count > 0)


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def proportional_mb(pid):
    """Resident memory with each page shared with other processes counted in
    part: it depends on what else runs beside the program."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1]) / 1024
    return 0.0


def recorded_idle_mb():
    """The idle figure last recorded in measurements.md, if any."""
    try:
        with open(measurements) as f:
            match = re.search(r"^Recorded idle memory: ([\d.]+) MB", f.read(), re.MULTILINE)
    except OSError:
        return None
    return float(match.group(1)) if match else None


def clean_file_mb(pid):
    """Resident pages of files never written (libraries' code and data, fonts),
    which the kernel drops and reads again when memory runs short: part of the
    resident figure, unlike what the program holds itself."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                fields[key] = int(value.split()[0])
    return (fields["Shared_Clean"] + fields["Private_Clean"]) / 1024


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def embedded(name):
    """Whether a window of the program `name` sits inside the tray host's panel."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    panel_indent = None
    for line in tree.splitlines():
        indent = len(line) - len(line.lstrip())
        if panel_indent is not None and indent <= panel_indent and line.strip():
            panel_indent = None
        if '("panel" "trayer")' in line:
            panel_indent = indent
        elif panel_indent is not None and f'("{name}"' in line:
            return True
    return False


def home(tag, settings=None):
    """A throw-away home with `settings`; local automation on, for the rests."""
    path = os.path.join(work, f"home-{tag}-{time.monotonic_ns()}")
    config = os.path.join(path, "config", "local.prototype.nimbrella")
    os.makedirs(config, mode=0o700)
    runtime = os.path.join(path, "runtime")
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(config, "local.prototype.nimbrella.plist"), "wb") as f:
        plistlib.dump(dict(settings or {}, nimboLocalAutomationEnabled=True), f)
    env = dict(os.environ, HOME=path, XDG_CONFIG_HOME=os.path.join(path, "config"),
               XDG_DATA_HOME=os.path.join(path, "data"), XDG_RUNTIME_DIR=runtime)
    return env


def set_up(env):
    """Nimbrella's first launch in a home shows its quick setup window, which
    a user closes once: measured launches come after it."""
    program = Program(nimbrella, env)
    try:
        program.wait_for_tray()
        time.sleep(2)
    finally:
        program.stop()
    return env


class Program:
    def __init__(self, executable, env):
        self.name = os.path.basename(executable)
        self.env = env
        self.started = time.monotonic()
        self.process = subprocess.Popen([executable], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "log"), "ab"))
        self.pid = self.process.pid

    def wait_for_tray(self, limit=30):
        while time.monotonic() - self.started < limit:
            if embedded(self.name):
                return time.monotonic() - self.started
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.name} ended before its tray icon showed")
        raise RuntimeError(f"{self.name}: no tray icon within {limit} s")

    def automation(self, tool, arguments):
        request = json.dumps({"tool": tool, "arguments": arguments})
        out = subprocess.run([nimbrella, "--automation", request], env=self.env, capture_output=True, text=True, timeout=30)
        reply = json.loads(out.stdout or "{}")
        if not reply.get("ok", not reply.get("error")):
            raise RuntimeError(f"{tool}: {out.stdout.strip()} {out.stderr.strip()}")
        return reply

    def sample(self, duration):
        """CPU share and wake-ups a second of the program, CPU share of the
        X server, and which threads woke."""
        w0, c0, s0, t0 = thread_wakeups(self.pid), cpu_seconds(self.pid), cpu_seconds(server), time.monotonic()
        time.sleep(duration)
        w1, c1, s1, t1 = thread_wakeups(self.pid), cpu_seconds(self.pid), cpu_seconds(server), time.monotonic()
        if self.process.poll() is not None:
            raise RuntimeError(f"{self.name} ended during the measurement")
        elapsed = t1 - t0
        woken = sum(count for _, count in w1.values()) - sum(w0.get(task, (name, 0))[1] for task, (name, _) in w1.items())
        return (c1 - c0) / elapsed, woken / elapsed, (s1 - s0) / elapsed, busiest(w0, w1, elapsed)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def median(values):
    return statistics.median(values)


def load():
    return os.getloadavg()[0]


figures = {}
woke = {}
def note(key, value):
    figures.setdefault(key, []).append(value)


# Start-up ends with one-shot timers, the last about 30 s in, after which the
# program gives back what its start brought in: idle memory is read then.
IDLE_AFTER = 40

loads = [load()]
# Idle in the tray, the reference and the program taking turns.
for _ in range(runs):
    for tag, executable in (("reference", reference), ("nimbrella", nimbrella)):
        env = home(tag)
        if executable == nimbrella:
            set_up(env)
        program = Program(executable, env)
        try:
            note(f"{tag} start", program.wait_for_tray())
            time.sleep(max(0.0, 5 - (time.monotonic() - program.started)))
            note(f"{tag} pss 5 s", proportional_mb(program.pid))
            time.sleep(max(0.0, IDLE_AFTER - (time.monotonic() - program.started)))
            note(f"{tag} rss", resident_mb(program.pid))
            note(f"{tag} pss", proportional_mb(program.pid))
            note(f"{tag} threads", threads(program.pid))
            if tag == "nimbrella" and everything:
                _, idle_wakeups, _, threads_woken = program.sample(seconds)
                note("idle wakeups", idle_wakeups)
                woke["idle"] = threads_woken
        finally:
            program.stop()
    loads.append(load())


def rests():
    """The default cover's rest, a short rest with the same cover, then tidal
    glow's rest, in one program past its start-up."""
    program = Program(nimbrella, set_up(home("rest")))
    try:
        program.wait_for_tray()
        time.sleep(max(0.0, 40 - (time.monotonic() - program.started)))
        results = []
        for style, tool, arguments in ((None, "set_rest_mode", {"enabled": True, "scope": "all"}),
                                       (None, "start_short_rest", {}),
                                       ("tidalGlow", "set_rest_mode", {"enabled": True, "scope": "all"})):
            if style:
                program.automation("set_appearance", {"style": style})
            program.automation(tool, arguments)
            # The covers' entrance is over well before this.
            time.sleep(4)
            results.append(program.sample(seconds))
            program.automation("set_rest_mode", {"enabled": False, "scope": "all"})
            time.sleep(2)
        return results
    finally:
        program.stop()


def bench_tidal_glow():
    out = subprocess.run([bench_covers, str(seconds), "tidal glow + clock"], capture_output=True, text=True,
                         timeout=seconds * 4 + 60, env=dict(os.environ, NIMBRELLA_XSERVER_PID=str(server))).stdout
    match = re.search(r"tidal glow \+ clock as in a rest, each of \d+:\s+([\d.]+) ms CPU per second(?:, X server\s+([\d.]+) ms)?", out)
    if not match:
        raise RuntimeError("bench_covers printed no two-screen tidal glow figure:\n" + out)
    return float(match.group(1)) / 1000, float(match.group(2) or 0) / 1000


MONITORS = (("LEFT", 1920, 1080), ("RIGHT", 1280, 1024))


def covers_shown():
    """How many of the program's cover windows are mapped and viewable."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Nimbrella — "],
                         capture_output=True, text=True).stdout
    return len(out.split())


# How long the short rest's memory is followed, sampled each second: what the
# covers' entrance takes, what it gives back 3 s in, and what the ticking
# clock takes again as the rest goes on.
REST_SECONDS = 60


def rest_memory(monitors):
    """Resident memory idle, each second over the first REST_SECONDS of a
    short rest with the default cover and 8 s after it, and the time from
    asking for each of the two rests to its covers shown."""
    program = Program(nimbrella, set_up(home("memory")))
    try:
        program.wait_for_tray()
        time.sleep(max(0.0, IDLE_AFTER - (time.monotonic() - program.started)))
        idle, idle_clean = resident_mb(program.pid), clean_file_mb(program.pid)
        asked = time.monotonic()
        program.automation("set_rest_mode", {"enabled": True, "scope": "all"})
        while covers_shown() < monitors:
            if time.monotonic() - asked > 30:
                raise RuntimeError("the covers did not show within 30 s")
            time.sleep(0.005)
        shown = time.monotonic() - asked
        program.automation("set_rest_mode", {"enabled": False, "scope": "all"})
        # Past the moment the first rest's memory and file pages are given
        # back, so that the second rest shows its covers as a later rest does.
        time.sleep(4)
        asked = time.monotonic()
        program.automation("start_short_rest", {})
        while covers_shown() < monitors:
            if time.monotonic() - asked > 30:
                raise RuntimeError("the short rest's covers did not show within 30 s")
            time.sleep(0.005)
        shown_again = time.monotonic() - asked
        samples = []
        for second in range(1, REST_SECONDS + 1):
            time.sleep(max(0.0, asked + second - time.monotonic()))
            samples.append((second, resident_mb(program.pid), clean_file_mb(program.pid)))
        if covers_shown() < monitors:
            raise RuntimeError(f"the short rest ended within {REST_SECONDS} s")
        program.automation("set_rest_mode", {"enabled": False, "scope": "all"})
        time.sleep(8)
        after, after_clean = resident_mb(program.pid), clean_file_mb(program.pid)
        highest = max(samples, key=lambda sample: sample[1])
        return dict(idle=idle, idle_clean=idle_clean, highest=highest[1], highest_at=highest[0],
                    highest_clean=highest[2], end=samples[-1][1], end_clean=samples[-1][2],
                    after=after, after_clean=after_clean, shown=shown, shown_again=shown_again)
    finally:
        program.stop()


for monitors in (2, 1):
    if monitors == 1:
        subprocess.run(["xrandr", "--delmonitor", MONITORS[1][0]], check=True, stdout=subprocess.DEVNULL)
    pixels = sum(w * h * 4 for _, w, h in MONITORS[:monitors]) / (1024 * 1024)
    note(f"pixels {monitors}", pixels)
    for _ in range(runs):
        for key, value in rest_memory(monitors).items():
            note(f"{key} {monitors}", value)
    loads.append(load())
subprocess.run(["xrandr", "--setmonitor", "RIGHT", "1280/338x1024/270+1920+0", "none"], check=True, stdout=subprocess.DEVNULL)

for _ in range(runs if everything else 0):
    (cpu, wake, xserver, woke["rest"]), short, (tidal_cpu, tidal_wake, tidal_xserver, woke["tidal"]) = rests()
    note("rest cpu", cpu); note("rest wakeups", wake); note("rest xserver", xserver)
    cpu, wake, xserver, woke["short"] = short
    note("short cpu", cpu); note("short wakeups", wake); note("short xserver", xserver)
    cpu, wake, xserver = tidal_cpu, tidal_wake, tidal_xserver
    note("tidal cpu", cpu); note("tidal wakeups", wake); note("tidal xserver", xserver)
    bench_cpu, bench_xserver = bench_tidal_glow()
    note("bench tidal cpu", bench_cpu); note("bench tidal xserver", bench_xserver)
    loads.append(load())

m = {key: median(values) for key, values in figures.items()}
covers = 2
rows = []
def row(label, value, target, met):
    rows.append((label, value, target, "met" if met else "NOT MET"))

idle = m["nimbrella rss"]
ratio = idle / m["reference rss"]
row("idle resident memory", f"{idle:.1f} MB ({m['nimbrella threads']:.0f} threads; PSS {m['nimbrella pss']:.1f} MB, "
    f"{m['nimbrella pss 5 s']:.1f} MB 5 s after launch), reference {m['reference rss']:.1f} MB "
    f"({m['reference threads']:.0f}; PSS {m['reference pss']:.1f}) = {ratio:.2f}x", "<= 1.5x", ratio <= 1.5)
recorded = recorded_idle_mb()
if recorded is None:
    row("idle against the record", f"{idle:.1f} MB; no figure recorded in {measurements}",
        "a figure recorded", False)
else:
    grown = idle - recorded
    row("idle against the record", f"{idle:.1f} MB, recorded {recorded:.1f} MB ({grown:+.1f} MB)"
        + (f": GREW by {grown:.1f} MB since the figure recorded in tests/bench/measurements.md" if grown > 1 else ""),
        f"<= recorded + 1 MB ({recorded + 1:.1f} MB)", grown <= 1)
if everything:
    ratio = m["nimbrella start"] / m["reference start"]
    row("start to tray icon", f"{m['nimbrella start'] * 1000:.0f} ms, reference {m['reference start'] * 1000:.0f} ms = {ratio:.2f}x",
        "<= 1.3x", ratio <= 1.3)
    row("idle wake-ups", f"{m['idle wakeups']:.2f}/s [{woke['idle']}]", "0/s (< 0.5)", m["idle wakeups"] < 0.5)
    row("rest, default cover", f"CPU {m['rest cpu'] * 100:.2f} % of a core, X server {m['rest xserver'] * 100:.2f} %, "
        f"{m['rest wakeups']:.1f} wake-ups/s [{woke['rest']}]", f"<= {covers} paints + a few (<= {covers + 5}/s)", m["rest wakeups"] <= covers + 5)
    row("short rest, default", f"CPU {m['short cpu'] * 100:.2f} % of a core, X server {m['short xserver'] * 100:.2f} %, "
        f"{m['short wakeups']:.1f} wake-ups/s [{woke['short']}]", f"<= {covers} paints + a few (<= {covers + 5}/s)", m["short wakeups"] <= covers + 5)
# What the covers took to show before their memory was cut (a machine under
# load 8-10): cutting it must not slow them.
SHOWN_BEFORE = 0.350
for monitors in (2, 1):
    f = {key: m[f"{key} {monitors}"] for key in ("idle", "idle_clean", "highest", "highest_at", "highest_clean",
                                                  "end", "end_clean", "after", "after_clean", "shown", "shown_again")}
    idle, pixels = f["idle"], m[f"pixels {monitors}"]
    # A rest's own memory besides its windows' pixels (the clock, its formats
    # and faces) is the same on one monitor: there it weighs more.
    factor = 1.5 if monitors > 1 else 2
    label = f"{monitors} monitor{'s' if monitors > 1 else ''}"
    row(f"short rest, {label}", f"highest {f['highest']:.1f} MB ({f['highest_at']:.0f} s in), at {REST_SECONDS} s "
        f"{f['end']:.1f} MB (idle {idle:.1f}: +{f['highest'] - idle:.1f} and +{f['end'] - idle:.1f}; covers' pixels "
        f"{pixels:.1f}; without clean file pages {f['highest'] - f['highest_clean']:.1f} and "
        f"{f['end'] - f['end_clean']:.1f}, idle {idle - f['idle_clean']:.1f})",
        f"highest <= idle + {factor} x pixels ({idle + factor * pixels:.1f} MB)", f["highest"] <= idle + factor * pixels)
    after = f["after"]
    grown = (after - f["after_clean"]) - (idle - f["idle_clean"])
    row(f"after it, {label}", f"{after:.1f} MB (+{after - idle:.1f}, of which clean file pages "
        f"+{f['after_clean'] - f['idle_clean']:.1f}: the code, data and fonts the rest ran, kept as the kernel keeps "
        f"them; without them +{grown:.1f})", f"<= idle + 3 MB ({idle + 3:.1f} MB)", after <= idle + 3)
    row(f"rest shown, {label}", f"{f['shown'] * 1000:.0f} ms from set_rest_mode to every cover shown",
        f"<= {SHOWN_BEFORE * 1000:.0f} ms", f["shown"] <= SHOWN_BEFORE)
    row(f"next rest, {label}", f"{f['shown_again'] * 1000:.0f} ms from start_short_rest to every cover "
        f"shown, after the first rest's pages were given back", f"<= {SHOWN_BEFORE * 1000:.0f} ms",
        f["shown_again"] <= SHOWN_BEFORE)
if everything:
    ratio = m["tidal cpu"] / m["bench tidal cpu"] if m["bench tidal cpu"] > 0 else float("inf")
    row("rest, tidal glow", f"CPU {m['tidal cpu'] * 100:.1f} % (X server {m['tidal xserver'] * 100:.1f} %, "
        f"{m['tidal wakeups']:.0f} wake-ups/s [{woke['tidal']}]), "
        f"bench_covers {m['bench tidal cpu'] * 100:.1f} % (X server {m['bench tidal xserver'] * 100:.1f} %) = {ratio:.2f}x",
        "<= 1.2x", ratio <= 1.2)

print(f"medians of {runs} runs, {seconds:.0f} s samples; load average (1 min) during the runs "
      f"{min(loads):.1f} to {max(loads):.1f} on {os.cpu_count()} processors")
for label, value, target, verdict in rows:
    print(f"{label:<24} {value}\n{'':<24} target {target}: {verdict}")
PY
