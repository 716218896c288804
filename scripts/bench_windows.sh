#!/usr/bin/env bash
# The acquisition figures of the Windows program: builds build-windows (as
# scripts/windows.sh build does), then runs bench_acquisition.exe under Wine
# beside the simulated SP5.dll, with Wine's settings of scripts/windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD
scripts/windows.sh build >/dev/null
export WINEPREFIX=$racine/build-windows/wine
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  xvfb-run -a sh -c 'wineboot -i >/dev/null 2>&1; wineserver -w'
fi
cd build-windows/bin
echo "== bench_acquisition.exe under Wine"
xvfb-run -a sh -c 'wine bench_acquisition.exe "$@"; wineserver -k' sh "$@"
