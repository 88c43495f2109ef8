#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages
build
runtime=$(mktemp -d)
chmod 700 "$runtime"
bus_config=$(mktemp -d)
trap 'rm -rf "$runtime" "$bus_config"' EXIT
# Every session bus of the suite activates only the services its entries
# rely on: an installed desktop's portals and notification servers would
# answer the program on every bus (tests/support/session-bus).
NIMBRELLA_TEST_SESSION_BUS_CONFIG=$(sh "$ROOT/tests/support/session-bus/make-config.sh" "$bus_config")
export NIMBRELLA_TEST_SESSION_BUS_CONFIG PATH="$ROOT/tests/support/session-bus:$PATH"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime
# The accessibility bus keeps whether accessibility and a screen reader are on
# in the desktop's settings: tests that switch them on would switch them on for
# the user, and for every later bus of the run, whose programs then start their
# accessibility bridges mid-test. Settings in memory stay with their bus.
export GSETTINGS_BACKEND=memory
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Qt 6.4's GStreamer media backend can deadlock (a pad added while the main
# thread flushes); a suite that hangs is run once more before it counts.
status=0
# One entry more than cores: most entries spend much of their time waiting
# for a display server or a program of their own.
dbus-run-session -- ctest --test-dir "$BUILD" --output-on-failure -j"$(( $(nproc) + 1 ))" --timeout 300 --repeat after-timeout:2 || status=$?
# ctest shows a display test whose tool is missing only as skipped; its
# runner named the tool.
grep -h '^skipped: ' "$BUILD/Testing/Temporary/LastTest.log" 2>/dev/null | sort | uniq -c || true
[ "$status" -eq 0 ] || exit "$status"

# The install into a throw-away root, the wake daemon's units and the package.
bash "$ROOT/scripts/check-install.sh" "$BUILD"

# The fuzz targets (tests/fuzz), built by clang with ASan and UBSan in a build
# of their own, each run for a few seconds from its seed inputs.
FUZZ_BUILD=${NIMBRELLA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DNIMBRELLA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FUZZ_BUILD" --target fuzz -j"$(nproc)"
ctest --test-dir "$FUZZ_BUILD" --output-on-failure -j"$(nproc)"
