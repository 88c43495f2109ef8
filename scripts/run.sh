#!/usr/bin/env bash
# Installs what is missing, builds, and starts Nimbrella.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages
build
exec "$BUILD/main/nimbrella" "$@"
