#!/usr/bin/env bash
# Runs a Windows executable under Debian's Wine: what ctest puts before each
# Windows test executable. WINEPREFIX must name a prefix made for this test
# run (scripts/test-windows.sh makes one in a temporary folder); Wine's
# own messages are silenced.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must be set to a prefix made for this run}"
export WINEDEBUG=-all
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=wine64
exec "$loader" "$@"
