#!/usr/bin/env bash
# Installs a build folder into a throw-away root and checks the result: the
# wake daemon's units name files that are there, systemd-analyze accepts
# them (where it exists), and the Debian package holds exactly the
# installed files.
set -euo pipefail
BUILD=$(realpath "${1:?usage: check-install.sh BUILD_FOLDER}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$BUILD" >/dev/null

setting() { sed -n "s|^$1:[A-Z]*=||p" "$BUILD/CMakeCache.txt"; }
prefix=$(setting CMAKE_INSTALL_PREFIX)
units=$(setting NIMBRELLA_SYSTEMD_UNIT_DIR)
if [ "$(setting NIMBRELLA_WAKE_DAEMON)" != OFF ]; then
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
dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort >"$work/packaged"
(cd "$root" && find . ! -type d | sed 's|^\./|/|' | sort) >"$work/installed"
if ! diff -u "$work/installed" "$work/packaged"; then
    echo "the package's files differ from the install (- installed, + packaged)" >&2
    exit 1
fi
echo "install and package checked: $(wc -l <"$work/installed") files"
