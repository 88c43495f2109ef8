#!/usr/bin/env bash
# Installs a build folder into a throw-away root and checks the result: the
# wake daemon's units name files that are there, systemd-analyze accepts
# them (where it exists), and the Debian package holds exactly the
# installed files. Then installs it as a normal user into a prefix of that
# user's: the install completes and writes nothing outside the prefix.
set -euo pipefail
BUILD=$(realpath "${1:?usage: check-install.sh BUILD_FOLDER}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$BUILD" >/dev/null

setting() { sed -n "s|^$1:[A-Z]*=||p" "$BUILD/CMakeCache.txt"; }
prefix=$(setting CMAKE_INSTALL_PREFIX)
units=$prefix/lib/systemd/system
case $prefix in
/usr | /usr/local) system=yes ;;
*) system=no ;;
esac
# The menu entry names the launcher where it is installed: KWin finds the
# program's entry, and what it asks for, by that path alone.
entry_names() {
    exec=$(sed -n 's/^Exec=//p' "$1/share/applications/local.prototype.nimbrella.desktop")
    if [ "$exec" != "$2/bin/nimbrella" ]; then
        echo "the menu entry runs \"$exec\", not the installed $2/bin/nimbrella" >&2
        exit 1
    fi
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$1/share/applications/local.prototype.nimbrella.desktop"
    fi
}
entry_names "$root$prefix" "$prefix"
test -x "$root$prefix/bin/nimbrella" || { echo "no launcher at $prefix/bin/nimbrella" >&2; exit 1; }
if [ "$system" = yes ]; then
    test -f "$root/etc/pam.d/nimbrella" || { echo "no PAM service in /etc/pam.d" >&2; exit 1; }
elif [ -e "$root/etc" ] || [ -e "$root$units" ]; then
    echo "a prefix other than /usr or /usr/local got system files" >&2
    exit 1
fi
if [ "$system" = yes ] && [ "$(setting NIMBRELLA_WAKE_DAEMON)" != OFF ]; then
    socket=$root$units/nimbrella-wakemond.socket
    service=$root$units/nimbrella-wakemond.service
    test -f "$socket" && test -f "$service"
    daemon=$(sed -n 's/^ExecStart=//p' "$service")
    test -x "$root$daemon" || { echo "ExecStart names $daemon, not installed" >&2; exit 1; }
    test -x "$root$prefix/bin/nimbrella" || { echo "no launcher at $prefix/bin/nimbrella" >&2; exit 1; }
    case $(sed -n 's/^ListenStream=//p' "$socket") in
    /run/*) ;;
    *) echo "the socket unit does not listen under /run" >&2; exit 1 ;;
    esac
    # Verified in a copy of the root that also holds the system's own units,
    # which ours depend on (sysinit.target and the like).
    if command -v systemd-analyze >/dev/null && [ -d /lib/systemd/system ]; then
        verify=$work/verify
        cp -a "$root" "$verify"
        mkdir -p "$verify/usr/lib/systemd/system"
        cp -rn /lib/systemd/system/. "$verify/usr/lib/systemd/system/"
        SYSTEMD_LOG_LEVEL=err systemd-analyze verify --root="$verify" "$verify$units/nimbrella-wakemond.socket" \
            "$verify$units/nimbrella-wakemond.service"
    fi
fi

(cd "$BUILD" && cpack -G DEB -B "$work/package" >/dev/null)
package=$(ls "$work"/package/*.deb)
# What the program runs must come with it: the modes' entry scripts need zsh.
depends=$(dpkg-deb -f "$package" Depends)
for needed in zsh; do
    case ", $depends," in
    *", $needed,"* | *", $needed "*) ;;
    *) echo "the package does not depend on $needed (Depends: $depends)" >&2; exit 1 ;;
    esac
done
dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort >"$work/packaged"
(cd "$root" && find . ! -type d | sed 's|^\./|/|' | sort) >"$work/installed"
if ! diff -u "$work/installed" "$work/packaged"; then
    echo "the package's files differ from the install (- installed, + packaged)" >&2
    exit 1
fi

# A normal user, into a prefix of that user's.
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups env HOME="$work/user" "$@"; }
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 \
    && as_nobody test -r "$BUILD/cmake_install.cmake"; then
    user=$work/user
    mkdir -p "$user/prefix"
    chown -R nobody "$user"
    chmod 755 "$work"
    # cmake --install writes its list of installed files into the build folder.
    manifest=$BUILD/install_manifest.txt
    touch "$manifest" && chmod 666 "$manifest"
    if ! as_nobody cmake --install "$BUILD" --prefix "$user/prefix" >"$user/log" 2>&1; then
        cat "$user/log" >&2
        echo "an install as a normal user into its own prefix failed" >&2
        exit 1
    fi
    chmod 644 "$manifest"
    for file in bin/nimbrella share/applications/local.prototype.nimbrella.desktop \
        share/icons/hicolor/scalable/apps/nimbrella.svg share/nimbrella/resources/en.lproj/Localizable.strings; do
        test -e "$user/prefix/$file" || { echo "the user's install has no $file" >&2; exit 1; }
    done
    entry_names "$user/prefix" "$user/prefix"
    if [ -e "$user/prefix/etc" ] || [ -e "$user/prefix/lib/systemd" ]; then
        echo "the user's install got files only a system install can use" >&2
        exit 1
    fi
    outside=$(grep -v "^$user/prefix/" "$manifest" || true)
    if [ -n "$outside" ]; then
        echo "the user's install wrote outside its prefix:" >&2
        echo "$outside" >&2
        exit 1
    fi
    echo "install as a normal user into its own prefix checked: $(wc -l <"$manifest") files"
else
    echo "install as a normal user not checked: needs root, setpriv, the user nobody and a build folder it can read"
fi
echo "install and package checked: $(wc -l <"$work/installed") files"
