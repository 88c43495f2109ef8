# Sourced by the display test runners: helpers (a compositor under
# dbus-run-session, a window manager, Xvfb) and the test run each in a
# session of their own, and are ended as whole process groups. Killing only
# the first process of such a helper (dbus-run-session) left what it started
# running, and ctest's time-out kills only the runner, so a watchdog outside
# the runner ends the groups when the runner is gone.

# start_group <pid file> <command> [argument...]: runs the command in the
# background in a new session; its process id, which is also the id of its
# process group, goes to the file.
start_group() {
    _file=$1
    shift
    setsid sh -c 'echo $$ >"$0"; exec "$@"' "$_file" "$@" &
}

# group_alive <group id>: whether a process of that group still runs (a
# zombie does not count).
group_alive() {
    ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# end_process_groups <group id>...: asks each group to end and kills what is
# left of them after five seconds.
end_process_groups() {
    _groups=
    for _g; do
        case $_g in
        '' | *[!0-9]* | 0 | 1) ;;
        *) _groups="$_groups $_g" ;;
        esac
    done
    [ -n "$_groups" ] || return 0
    for _g in $_groups; do kill -TERM "-$_g" 2>/dev/null; done
    for _ in $(seq 50); do
        _alive=
        for _g in $_groups; do group_alive "$_g" && _alive=1; done
        [ -n "$_alive" ] || return 0
        sleep 0.1
    done
    for _g in $_groups; do kill -KILL "-$_g" 2>/dev/null; done
}

# watch_process_groups <pid> <folder> <pid file>...: starts a watchdog that,
# once process <pid> has ended, ends the groups whose ids the files hold and
# removes the folder; prints the watchdog's process id. The runner kills the
# watchdog once it has ended the groups itself.
watch_process_groups() {
    setsid sh -c '. "$0"; watched=$1; folder=$2; shift 2
        while [ -d "/proc/$watched" ]; do sleep 0.5; done
        end_process_groups $(cat "$@" 2>/dev/null)
        rm -rf "$folder"' "$process_groups_script" "$@" </dev/null >/dev/null 2>&1 &
    echo $!
}

# A runner that has changed folder since it started by a relative path sets
# this itself.
process_groups_script=${process_groups_script:-$(cd "$(dirname "$0")" && pwd)/process-groups.sh}
