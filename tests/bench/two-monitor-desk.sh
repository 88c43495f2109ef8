# Sourced by the benchmarks that run the whole program as a user has it: a
# virtual X server with two monitors side by side (1920x1080 and 1280x1024), a
# session bus (without one Qt's tray icon never embeds) and a tray host.
# start_desk FOLDER starts them and exports DISPLAY and DBUS_SESSION_BUS_ADDRESS;
# at exit they end and FOLDER (scratch space) is removed. NIMBRELLA_BENCH_DISPLAY=N
# takes display :N; by default the X server picks a free one.

server="" tray="" bus=""

start_desk() {
    desk_folder=$1
    trap 'set +e; stop_desk; rm -rf "$desk_folder"' EXIT INT TERM
    if [ -n "${NIMBRELLA_BENCH_DISPLAY:-}" ]; then
        Xvfb ":$NIMBRELLA_BENCH_DISPLAY" -screen 0 3200x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        echo "$NIMBRELLA_BENCH_DISPLAY" >"$desk_folder/display"
        sleep 1
    else
        Xvfb -displayfd 3 -screen 0 3200x1080x24 -nolisten tcp -noreset 3>"$desk_folder/display" >/dev/null 2>&1 &
    fi
    server=$!
    for _ in $(seq 50); do [ -s "$desk_folder/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(tr -dc 0-9 <"$desk_folder/display")"
    xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null
    xrandr --setmonitor RIGHT 1280/338x1024/270+1920+0 none >/dev/null
    unset WAYLAND_DISPLAY NIMBRELLA_PLATFORM
    export QT_QPA_PLATFORM=xcb
    eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
        read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus=$pid"; })"
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    tray=$!
    sleep 1
}

# Under errexit a failing wait (a killed child's status) would end the clean-up
# before the X server is gone: it runs with errexit off.
stop_desk() {
    [ -n "$tray" ] && kill "$tray" 2>/dev/null && wait "$tray" 2>/dev/null
    [ -n "$bus" ] && kill "$bus" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    server="" tray="" bus=""
}
