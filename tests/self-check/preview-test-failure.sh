#!/bin/sh
# The self-check's failure path: a scenario that cannot pass prints false and
# the run ends with a non-zero status, and the settings the scenario changed
# on its way are put back. A keep-awake start at launch stored in the suite
# (system mode, any power; with a field of a later version) makes the rest
# automation scenario fail once it has changed that start from the status
# menu; the record must come back whole.
# Usage: preview-test-failure.sh <nimbrella executable>
set -u
exe=${1:?nimbrella executable}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
export NIMBRELLA_PREVIEW_TEST_DEFAULTS=local.prototype.nimbrella.failure-test
unset NIMBRELLA_PLATFORM
folder="$XDG_CONFIG_HOME/local.prototype.nimbrella"
suite="$folder/$NIMBRELLA_PREVIEW_TEST_DEFAULTS.plist"
mkdir -p "$folder" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$suite" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>keepAwakeStartup</key>
	<dict><key>mode</key><string>system</string><key>onlyOnAC</key><false/><key>savedBy</key><string>later</string></dict>
</dict>
</plist>
PLIST
start='<key>keepAwakeStartup</key><dict><key>mode</key><string>system</string><key>onlyOnAC</key><false/><key>savedBy</key><string>later</string></dict>'

out=$(timeout 120 "$exe" --preview-test 2>"$home/errors")
code=$?
status=0
if [ "$code" -eq 0 ]; then
    echo "the run passed although a scenario failed"
    status=1
fi
if ! printf '%s\n' "$out" | tr ' ' '\n' | grep -qx 'restAutomation=false'; then
    echo "restAutomation was not reported false"
    status=1
fi
if ! tr -d ' \t\n' <"$suite" | grep -qF "$start"; then
    echo "the stored keep-awake start was not put back:"
    cat "$suite"
    status=1
fi
[ "$status" -eq 0 ] || { printf '%s\n' "$out"; cat "$home/errors"; }
exit "$status"
