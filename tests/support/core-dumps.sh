# Sourced by the display test runners: a process that aborts or crashes
# during a test (the test itself, a Nimbrella it started, a compositor or
# window manager) leaves a core, which is kept, and the backtrace of each of
# its threads goes into the test's output, so that a crash seen once names
# its place. Where the kernel writes a core into the crashing process's
# folder (its pattern has no "/" or "|", as Debian's "core"), the runner
# runs everything in a folder of its own, given to collect_cores; where
# systemd-coredump takes cores, coredumpctl tells what crashed meanwhile.

cores_since=$(date +%s)

# allow_cores: lets the processes started from here on write a core.
allow_cores() {
    ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -Hc)" 2>/dev/null || :
}

# report_cores <folder> <keep folder>: for each core the folder holds, the
# backtraces of its threads; the core and that report are kept in the keep
# folder (the runners give the test's build folder's "cores") and named.
report_cores() {
    _pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null)
    case $_pattern in
    '|'*systemd-coredump*)
        command -v coredumpctl >/dev/null 2>&1 &&
            coredumpctl --no-pager --quiet --since "@$cores_since" info 2>/dev/null | head -n 400
        return 0 ;;
    esac
    for _core in "$1"/core "$1"/core.*; do
        [ -f "$_core" ] || continue
        # The executable as the kernel noted it (the whole path, unlike the
        # command line it keeps).
        _exe=$(gdb -batch -nx -c "$_core" -ex 'info auxv' 2>/dev/null |
            sed -n 's/.*AT_EXECFN.* "\(.*\)"$/\1/p' | head -n 1)
        mkdir -p "$2"
        _kept=$2/$(basename "${_exe:-unknown}").$(date +%Y%m%d-%H%M%S).$$.core
        mv "$_core" "$_kept" 2>/dev/null || _kept=$_core
        echo "a process crashed: ${_exe:-unknown executable}; its core is kept at $_kept"
        if command -v gdb >/dev/null 2>&1 && [ -n "$_exe" ] && [ -f "$_exe" ]; then
            gdb -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 40' "$_exe" "$_kept" 2>&1 |
                grep -v '^\[New LWP\|^warning: ' | head -n 600 | tee "$_kept.backtrace"
        else
            echo "(no backtrace: gdb or the executable is missing)"
        fi
    done
}
