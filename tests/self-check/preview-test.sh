#!/bin/sh
# The program's acceptance run: "nimbrella --preview-test" twice in a row in
# the same suite, in a home of its own that also holds a user's settings,
# data and a running copy's runtime folder. Each run must print the whole
# report with every field true, exit with status 0, and leave the user's
# files byte for byte as they were.
# Usage: preview-test.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}

home=$(mktemp -d)
reports=$(mktemp -d)
holder=
trap 'kill $holder 2>/dev/null; rm -rf "$home" "$reports"' EXIT INT TERM
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
unset NIMBRELLA_PREVIEW_TEST_DEFAULTS NIMBRELLA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME/local.prototype.nimbrella" "$XDG_DATA_HOME/local.prototype.nimbrella" \
    "$XDG_RUNTIME_DIR/local.prototype.nimbrella"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/local.prototype.nimbrella"
# The user's own settings hold values the self-check clears in its suite.
cat >"$XDG_CONFIG_HOME/local.prototype.nimbrella/local.prototype.nimbrella.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>allowsMouseThrough</key>
	<false/>
	<key>nimboStyle</key>
	<string>ribbed</string>
	<key>selectedDisplayIdentifiers</key>
	<array><string>user-display</string></array>
</dict>
</plist>
PLIST
echo "history" >"$XDG_DATA_HOME/local.prototype.nimbrella/user-data"
echo "lock" >"$XDG_RUNTIME_DIR/local.prototype.nimbrella/user-runtime"
# The user's own copy is running: it holds its single-instance lock.
: >"$XDG_RUNTIME_DIR/local.prototype.nimbrella/instance.lock"
if command -v flock >/dev/null 2>&1; then
    # Without forking, so that the holder is the process killed at the end;
    # without our output, so that nothing waits for it.
    flock --no-fork "$XDG_RUNTIME_DIR/local.prototype.nimbrella/instance.lock" sleep 300 >/dev/null 2>&1 &
    holder=$!
fi

snapshot() {
    # Every file of the user's, with its bytes: settings (the program's and
    # the desktop's, dconf's database among them), data and the running
    # copy's runtime folder. Left out: the self-check's own suite and runtime
    # folder, and dconf's flag in the runtime folder, which the first reader
    # of GSettings through dconf makes (Qt's GTK platform theme reads the
    # desktop's font and colours so) and which holds no setting.
    (cd "$home" && find . -path ./config/local.prototype.nimbrella/local.prototype.nimbrella.preview-test.plist -prune \
        -o -path './runtime/nimbrella-self-check.*' -prune -o -path ./runtime/dconf/user -prune \
        -o -type f -print | sort | xargs -r sha256sum)
}
before=$(snapshot)

status=0
for run in 1 2; do
    out="$reports/report-$run"
    timeout 120 "$exe" --preview-test >"$out" 2>"$reports/errors-$run"
    code=$?
    # Report lines; scenarios may print diagnostic lines between them, one
    # of which ("reminderAutomation=true") looks like a report line.
    lines=$(grep -v '^reminderAutomation=' "$out" | grep -c '^[A-Za-z]*=')
    falses=$(tr ' ' '\n' <"$out" | grep '=false$' | sed 's/=false$//' | tr '\n' ' ')
    # A line saying that a step failed belongs to a false field.
    failures=$(grep -i 'failed' "$out")
    if [ "$lines" -ne 22 ] || [ -n "$falses" ] || [ "$code" -ne 0 ] || [ -n "$failures" ]; then
        echo "run $run: exit $code, $lines report lines"
        [ -n "$falses" ] && echo "run $run: false: $falses"
        [ -n "$failures" ] && echo "run $run: a step said it failed: $failures"
        cat "$out" "$reports/errors-$run"
        status=1
    fi
done
# The run removes what it made in its own runtime folder.
left=$(find "$XDG_RUNTIME_DIR" -path "$XDG_RUNTIME_DIR/nimbrella-self-check.*" -name 'gstreamer-registry*')
if [ -n "$left" ]; then
    echo "the run left behind: $left"
    status=1
fi

after=$(snapshot)
if [ "$before" != "$after" ]; then
    echo "the user's files changed (settings, data or the running copy's runtime folder):"
    printf '%s\n' "$before" >"$reports/before"
    printf '%s\n' "$after" >"$reports/after"
    diff "$reports/before" "$reports/after"
    status=1
fi
[ "$status" -eq 0 ] && cat "$reports/report-2"
exit "$status"
