#!/bin/sh
# Runs one fuzz target for a while from its seeds. What it learns goes to a
# scratch corpus in the build folder; a crashing input is written beside
# that as <scratch>-crash-<hash> (run the target on the file to reproduce).
set -eu
target=$1 seconds=$2 seeds=$3 scratch=$4
mkdir -p "$scratch"
exec "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$scratch-" "$scratch" "$seeds"
