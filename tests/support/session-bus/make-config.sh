#!/bin/sh
# Writes into DIR a session bus configuration whose activatable services are
# those the suite's entries rely on, and prints its path. The entries of the
# GNOME Shell and Plasma sessions start their buses without it.
# Usage: make-config.sh DIR
set -eu
dir=${1:?folder}
mkdir -p "$dir/services"
chmod 755 "$dir" "$dir/services"
# By bus name: what the compositors, window managers and accessibility tests
# start on demand. Everything else installed (desktop portals, notification
# servers, shell helpers) stays out.
wanted='ca.desrt.dconf
org.a11y.Bus
org.freedesktop.systemd1
org.xfce.Xfconf
org.kde.kded5
org.kde.kglobalaccel
org.kde.kiod5
org.kde.kioexecd
org.kde.kpasswdserver
org.kde.kssld5
org.kde.kwalletd5
org.kde.kcookiejar5
org.gtk.GLib.PACRunner'
for file in /usr/share/dbus-1/services/*.service; do
    [ -r "$file" ] || continue
    name=$(sed -n 's/^Name=//p' "$file" | head -n 1)
    if printf '%s\n' "$wanted" | grep -qxF "$name"; then
        ln -sf "$file" "$dir/services/"
    fi
done
sed -e 's|<standard_session_servicedirs */>|<servicedir>'"$dir"'/services</servicedir>|' \
    /usr/share/dbus-1/session.conf >"$dir/session.conf"
chmod 644 "$dir/session.conf"
grep -q "<servicedir>$dir/services</servicedir>" "$dir/session.conf"
echo "$dir/session.conf"
