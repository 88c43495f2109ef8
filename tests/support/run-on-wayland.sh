#!/bin/sh
# Runs a test executable on a headless Wayland compositor of its own with two
# outputs (1920x1080 and 1280x1024 side by side) and a magenta background.
# sway runs by default; --mutter and --kwin run those instead (run by hand:
# tests/support/wayland-compositors.sh). sway refuses to run as root: as
# root, everything runs as the user nimbrella-wl, made on first use.
# Exits 77 (a skip to ctest, see nimbrella_display_test) when a needed tool
# is missing, naming it.
# On KWin and in GNOME, --entry-for gives a program the application menu
# entry Nimbrella installs, naming it by its path, as KWin matches entries to
# programs (GNOME matches it by the program's app id).
# --test-on-compositor-bus runs the test on KWin's session bus, where the
# program it starts finds KWin's scripting and the test's accessibility bus.
# --screenshots lets the test shoot KWin's outputs through its screenshot
# interface (it composites in software then, which is slower); the address
# of KWin's bus goes to the test as on mutter. On mutter it runs PipeWire and
# WirePlumber in mutter's session, which mutter's screen casts (the test's
# screenshots there, tests/support/MutterScreenshot.h) need.
# NIMBRELLA_TEST_SHOT_DIR, when set, goes to the test, which keeps the
# screenshots it looks at there for a person to open.
# --nested-sway runs the test on a sway nested in the headless one, whose two
# outputs (WL-1 and WL-2, side by side) are windows of the outer sway: the
# test unplugs one by closing its window there (the outer sway's socket is
# in NIMBRELLA_TEST_OUTER_SWAYSOCK) and plugs one in with "swaymsg
# create_output", as headless outputs cannot be taken away.
# --gnome-session and --plasma-session run the whole desktop instead: GNOME
# Shell with its tray extension, notifications and portals, or Plasma's
# shell on KWin with its tray, notifications, portals and global shortcuts.
# The test then runs on the desktop's own session bus, as a program started
# in that desktop does, and both see a system bus of their own carrying
# python3-dbusmock's logind (GNOME Shell does not start without one).
# Usage: run-on-wayland.sh [--sway|--nested-sway|--mutter|--kwin|--gnome-session|
#        --plasma-session] [--entry-for <program>] [--screenshots] [--test-on-compositor-bus]
#        <test executable> [arguments]
set -u
# Desktop settings in memory: whatever a test's accessibility bus or desktop
# changes there stays with it, out of the user's settings and later tests'.
export GSETTINGS_BACKEND=memory
compositor=sway
entry_for=
kwin_compose=Q
screenshots=
test_on_compositor_bus=
while :; do
    case "${1:-}" in
    --sway) shift ;;
    --nested-sway) compositor=nested-sway; shift ;;
    --mutter) compositor=mutter; shift ;;
    --kwin) compositor=kwin; shift ;;
    --gnome-session) compositor=gnome-session; shift ;;
    --plasma-session) compositor=plasma-session; shift ;;
    --entry-for) entry_for=${2:?program}; shift 2 ;;
    --screenshots) kwin_compose=O2; screenshots=1; shift ;;
    --test-on-compositor-bus) test_on_compositor_bus=1; shift ;;
    *) break ;;
    esac
done
exe=${1:?test executable}
shift
source=$(cd "$(dirname "$0")/../.." && pwd)
# A command named without a folder (sh) is found here, before the user changes.
case $exe in
*/*) ;;
*) name=$exe; exe=$(command -v "$name") || { echo "no such command: $name"; exit 1; } ;;
esac
case $compositor in
sway | nested-sway) tools="sway swaymsg grim wtype" ;;
mutter) tools="mutter dbus-run-session${screenshots:+ pipewire wireplumber gst-launch-1.0}" ;;
kwin) tools="kwin_wayland dbus-run-session" ;;
gnome-session) tools="gnome-shell gjs dbus-run-session dbus-daemon gdbus /usr/libexec/xdg-desktop-portal-gnome" ;;
plasma-session) tools="kwin_wayland plasmashell kglobalaccel5 dbus-run-session dbus-daemon gdbus
    /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde" ;;
esac
case $compositor in
*-session)
    if ! /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
        echo "skipped: python3-dbusmock not installed"
        exit 77
    fi
    if [ $compositor = gnome-session ] && [ ! -d /usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com ]; then
        echo "skipped: gnome-shell-extension-appindicator not installed"
        exit 77
    fi
    if [ $compositor = plasma-session ] && ! ls /usr/lib/*/qt5/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
        echo "skipped: Qt 5's Wayland platform (qtwayland5) not installed"
        exit 77
    fi
    ;;
esac
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool not installed"
        exit 77
    fi
done
if [ ! -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] \
    && ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
    echo "skipped: Qt's Wayland platform (qt6-wayland) not installed"
    exit 77
fi

work=$(mktemp -d)
chmod 755 "$work"
# Everything runs in a folder of its own, where a crash leaves its core.
keep=$(pwd)/cores
mkdir "$work/cores"
cd "$work/cores" || exit 1
as_user=
if [ "$(id -u)" -eq 0 ]; then
    user=nimbrella-wl
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user" || { echo "cannot create $user"; exit 1; }
    as_user="runuser -u $user --"
    # The build folder may be closed to others: the user runs a copy.
    if ! $as_user test -x "$exe"; then
        cp "$exe" "$work/test"
        exe=$work/test
    fi
fi
runtime=$work/runtime
mkdir -m 700 "$runtime"
[ -n "$as_user" ] && chown -R "$user" "$work"

# The compositor and the test each run in a session of their own, ended as
# whole process groups (process-groups.sh); their ids are in "$work/pid" and
# "$work/test-pid".
process_groups_script=$source/tests/support/process-groups.sh
. "$process_groups_script"
. "$source/tests/support/core-dumps.sh"
allow_cores
watchdog=
cleanup() {
    trap - EXIT INT TERM
    report_cores "$work/cores" "$keep"
    end_process_groups $(cat "$work/pid" "$work/nested-pid" "$work/test-pid" "$work/system-pid" 2>/dev/null)
    [ -n "$watchdog" ] && kill -TERM "-$watchdog" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
watchdog=$(watch_process_groups $$ "$work" "$work/pid" "$work/nested-pid" "$work/test-pid" "$work/system-pid")

# Runs a command, writing the address of its session bus to "$work/bus.address".
bus_wrapper() {
    printf '#!/bin/sh\necho "$DBUS_SESSION_BUS_ADDRESS" >"$0.address"\nexec "$@"\n' >"$work/bus"
    chmod 755 "$work/bus"
}
# KWin, bare or under Plasma's shell: kwin_wayland's file capabilities stop
# it as root here, a plain copy runs. KWin lends its fake input (the test's
# pointer and keyboard) and its window list only to a program whose desktop
# entry asks for them.
kwin_setup() {
    mkdir "$work/bin" && cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
    mkdir -p "$work/.local/share/applications"
    cat >"$work/.local/share/applications/nimbrella-test-input.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Nimbrella test
Exec=$(readlink -f "$exe")
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management
EOF
    program_entry
    [ -n "$as_user" ] && chown -R "$user" "$work/.local" "$work/bin"
}
# The program's desktop entry, as an installed program has it: the desktop
# knows its windows by it (KWin lends by it, GNOME keeps its permissions by it).
program_entry() {
    [ -n "$entry_for" ] || return 0
    mkdir -p "$work/.local/share/applications"
    sed "s|^Exec=.*|Exec=$(readlink -f "$entry_for")|" "$source/resources/desktop/local.prototype.nimbrella.desktop" \
        >"$work/.local/share/applications/local.prototype.nimbrella.desktop"
    [ -n "$as_user" ] && chown -R "$user" "$work/.local"
    return 0
}
base="HOME=$work XDG_RUNTIME_DIR=$runtime PATH=$PATH LANG=C.UTF-8${NIMBRELLA_TEST_SESSION_BUS_CONFIG:+ NIMBRELLA_TEST_SESSION_BUS_CONFIG=$NIMBRELLA_TEST_SESSION_BUS_CONFIG}"
case $compositor in
*-session)
    # The system bus of the desktop and the test (dbus-daemon's session
    # policy), with logind's session c1 of the user on seat0, both in one
    # process group.
    me=${user:-$(id -un)}
    cat >"$work/system" <<EOF
#!/bin/sh
/usr/bin/dbus-daemon --session --nofork --address=unix:path=$work/system-bus &
for _ in \$(seq 100); do [ -S "$work/system-bus" ] && break; sleep 0.1; done
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system-bus
/usr/bin/python3 -m dbusmock --system --template logind &
for _ in \$(seq 100); do
    gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \\
        --method org.freedesktop.DBus.Mock.AddSession c1 seat0 $(id -u "$me") $me true >/dev/null 2>&1 \\
        && touch "$work/system-ready" && break
    sleep 0.1
done
wait
EOF
    chmod 755 "$work/system"
    [ -n "$as_user" ] && chown "$user" "$work/system"
    $as_user setsid sh -c "echo \$\$ >'$work/system-pid'; exec env -i $base '$work/system'" >"$work/system-log" 2>&1 &
    for _ in $(seq 150); do [ -e "$work/system-ready" ] && break; sleep 0.1; done
    if [ ! -e "$work/system-ready" ]; then
        echo "the system bus with logind did not start:"
        cat "$work/system-log"
        exit 1
    fi
    # Their own session buses activate every service installed: what the
    # desktop brings is what these entries test.
    base="HOME=$work XDG_RUNTIME_DIR=$runtime PATH=$PATH LANG=C.UTF-8 DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system-bus \
        XDG_SESSION_ID=c1 XDG_SESSION_TYPE=wayland"
    ;;
esac
case $compositor in
sway | nested-sway)
    if [ "$compositor" = sway ]; then
        cat >"$work/config" <<'EOF'
output HEADLESS-1 mode 1920x1080 position 0 0
output HEADLESS-2 mode 1280x1024 position 1920 0
EOF
    else
        # The outer sway floats the nested one's outputs at a size of their
        # own, side by side, where unplugging one leaves the other as it was.
        cat >"$work/outer-config" <<'EOF'
output HEADLESS-1 mode 2600x1100 position 0 0
output * bg #303030 solid_color
xwayland disable
default_floating_border none
for_window [title="^wlroots - "] floating enable, resize set 1280 1024
EOF
        cat >"$work/config" <<'EOF'
output WL-1 position 0 0
output WL-2 position 1280 0
EOF
    fi
    cat >>"$work/config" <<'EOF'
output * bg #ff00ff solid_color
xwayland disable
EOF
    # A bar with a tray that sway does not start: the status menu check runs
    # swaybar itself, on its own session bus.
    cat >>"$work/config" <<'EOF'
bar {
    id nimbrella-test
    position top
    tray_output *
    swaybar_command true
}
EOF
    # A binding the keyboard check watches: F9 makes this file. Once per
    # press: on a loaded machine a repeat can fire before wtype's release
    # arrives and make the file again after the check removed it.
    echo "bindsym --no-repeat F9 exec touch '$work/f9-bound'" >>"$work/config"
    if [ "$compositor" = sway ]; then
        $as_user setsid sh -c "echo \$\$ >'$work/pid'; exec env -i $base WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 \
            WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c '$work/config'" >"$work/log" 2>&1 &
    else
        mkdir -m 700 "$work/outer-runtime"
        [ -n "$as_user" ] && chown "$user" "$work/outer-runtime"
        $as_user setsid sh -c "echo \$\$ >'$work/pid'; exec env -i HOME=$work XDG_RUNTIME_DIR='$work/outer-runtime' PATH=$PATH \
            WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c '$work/outer-config'" \
            >"$work/outer-log" 2>&1 &
        for _ in $(seq 100); do
            [ -S "$work/outer-runtime/wayland-1" ] && break
            sleep 0.1
        done
        $as_user setsid sh -c "echo \$\$ >'$work/nested-pid'; exec env -i $base WAYLAND_DISPLAY='$work/outer-runtime/wayland-1' \
            WLR_BACKENDS=wayland WLR_WL_OUTPUTS=2 WLR_RENDERER=pixman sway -c '$work/config'" >"$work/log" 2>&1 &
    fi
    ;;
mutter)
    # Its placement decisions, and where each window settled, go to the log,
    # which the test may read. The address of its bus goes to the test, which
    # drives the pointer and the keyboard through mutter's remote desktop there.
    # Screen casts go through PipeWire, which WirePlumber links to their
    # reader; both run in mutter's process group, which the clean-up ends.
    cat >"$work/desktop" <<EOF
#!/bin/sh
if [ -n "$screenshots" ]; then
    pipewire >"$work/pipewire-log" 2>&1 &
    for _ in \$(seq 100); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.1; done
    wireplumber >>"$work/pipewire-log" 2>&1 &
fi
exec mutter --headless --wayland --no-x11 --wayland-display wayland-1 --virtual-monitor 1920x1080 --virtual-monitor 1280x1024
EOF
    chmod 755 "$work/desktop"
    [ -n "$as_user" ] && chown "$user" "$work/desktop"
    bus_wrapper
    $as_user setsid sh -c "echo \$\$ >'$work/pid'; exec env -i $base MUTTER_DEBUG=placement,geometry dbus-run-session -- '$work/bus' '$work/desktop'" \
        >"$work/log" 2>&1 &
    ;;
kwin)
    kwin_setup
    bus_wrapper
    # The test shoots the outputs only where asked, so no entry is needed.
    shots=
    [ "$kwin_compose" = O2 ] && shots=KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
    $as_user setsid sh -c "echo \$\$ >'$work/pid'; exec env -i $base KWIN_COMPOSE=$kwin_compose $shots dbus-run-session -- '$work/bus' '$work/bin/kwin_wayland' \
        --virtual --width 1920 --height 1080 --output-count 2 --no-lockscreen --socket wayland-1" >"$work/log" 2>&1 &
    ;;
gnome-session)
    program_entry
    # The tray extension GNOME users install, enabled before the shell reads
    # its settings; no welcome tour over the windows under test.
    cat >"$work/desktop" <<EOF
#!/bin/sh
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
# What the session manager tells the bus before services start: portals and
# the notification daemon find the display.
dbus-update-activation-environment WAYLAND_DISPLAY=wayland-1 XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
exec gnome-shell --headless --wayland --no-x11 --wayland-display wayland-1 \\
    --virtual-monitor 1920x1080 --virtual-monitor 1280x1024
EOF
    chmod 755 "$work/desktop"
    [ -n "$as_user" ] && chown "$user" "$work/desktop"
    bus_wrapper
    $as_user setsid sh -c "echo \$\$ >'$work/pid'; exec env -i $base XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome \
        dbus-run-session --dbus-daemon=/usr/bin/dbus-daemon -- '$work/bus' '$work/desktop'" >"$work/log" 2>&1 &
    ;;
plasma-session)
    kwin_setup
    # Plasma's shell in KWin, started once KWin's display is there.
    cat >"$work/desktop" <<EOF
#!/bin/sh
dbus-update-activation-environment WAYLAND_DISPLAY=wayland-1 QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=KDE \\
    KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
'$work/bin/kwin_wayland' --virtual --width 1920 --height 1080 --output-count 2 --no-lockscreen --socket wayland-1 &
kwin=\$!
for _ in \$(seq 100); do [ -S "$runtime/wayland-1" ] && break; sleep 0.1; done
WAYLAND_DISPLAY=wayland-1 QT_QPA_PLATFORM=wayland plasmashell --no-respawn &
wait \$kwin
EOF
    chmod 755 "$work/desktop"
    [ -n "$as_user" ] && chown "$user" "$work/desktop"
    bus_wrapper
    $as_user setsid sh -c "echo \$\$ >'$work/pid'; exec env -i $base XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true \
        KDE_SESSION_VERSION=5 XDG_SESSION_DESKTOP=KDE KWIN_COMPOSE=O2 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        dbus-run-session --dbus-daemon=/usr/bin/dbus-daemon -- '$work/bus' '$work/desktop'" >"$work/log" 2>&1 &
    ;;
esac
for _ in $(seq 100); do
    [ -S "$runtime/wayland-1" ] && break
    sleep 0.1
done
if [ ! -S "$runtime/wayland-1" ]; then
    echo "$compositor did not start:"
    cat "$work/log"
    exit 1
fi
# GNOME Shell opens on its overview, where windows that map stay hidden:
# the desktop a user sees once they close it.
if [ $compositor = gnome-session ]; then
    for _ in $(seq 100); do
        $as_user env -i $base gdbus call --address "$(cat "$work/bus.address")" --dest org.gnome.Shell \
            --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive \
            2>/dev/null | grep -q false && break
        $as_user env -i $base gdbus call --address "$(cat "$work/bus.address")" --dest org.gnome.Shell \
            --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive \
            '<false>' >/dev/null 2>&1
        sleep 0.3
    done
fi
# Plasma's shell is up once its panel's tray has registered as a host: the
# desktop then has taken the focus it takes at start.
if [ $compositor = plasma-session ]; then
    for _ in $(seq 150); do
        $as_user env -i $base gdbus call --address "$(cat "$work/bus.address")" --dest org.kde.StatusNotifierWatcher \
            --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
            IsStatusNotifierHostRegistered 2>/dev/null | grep -q true && break
        sleep 0.2
    done
    sleep 2
fi
swaysock=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1)
outer_swaysock=$(ls "$work/outer-runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1)
compositor_bus=$(cat "$work/bus.address" 2>/dev/null)
# In a whole desktop the test is a program of that desktop, on its bus; so
# it is on KWin's with --test-on-compositor-bus.
own_bus="dbus-run-session --"
[ -n "$test_on_compositor_bus" ] && [ -n "$compositor_bus" ] && own_bus="env DBUS_SESSION_BUS_ADDRESS=$compositor_bus"
desktop_env=
case $compositor in
gnome-session)
    own_bus="env DBUS_SESSION_BUS_ADDRESS=$compositor_bus"
    desktop_env="XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome"
    ;;
plasma-session)
    own_bus="env DBUS_SESSION_BUS_ADDRESS=$compositor_bus"
    desktop_env="XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_DESKTOP=KDE"
    ;;
esac
# The test's own runtime folder is elsewhere: the display is named by its path.
# In the background, so that an interrupt reaches the clean-up at once.
$as_user setsid sh -c 'echo $$ >"$0"; ulimit -c unlimited 2>/dev/null; exec "$@"' "$work/test-pid" \
    env -i $base WAYLAND_DISPLAY="$runtime/wayland-1" SWAYSOCK="$swaysock" NIMBRELLA_TEST_OUTER_SWAYSOCK="$outer_swaysock" QT_QPA_PLATFORM=wayland \
    NIMBRELLA_TEST_COMPOSITOR=$compositor NIMBRELLA_TEST_COMPOSITOR_LOG="$work/log" NIMBRELLA_TEST_COMPOSITOR_BUS="$compositor_bus" NIMBRELLA_TEST_BOUND_FILE="$work/f9-bound" NIMBRELLA_TEST_PIPEWIRE="$runtime/pipewire-0" ${GTEST_FILTER:+GTEST_FILTER=$GTEST_FILTER} ${NIMBRELLA_TEST_SHOT_DIR:+NIMBRELLA_TEST_SHOT_DIR=$NIMBRELLA_TEST_SHOT_DIR} $desktop_env $own_bus "$exe" "$@" &
wait $!
status=$?
if [ "$status" -ne 0 ]; then
    echo "the test ended with status $status; $compositor said:"
    tail -n 20 "$work/log"
fi
exit "$status"
