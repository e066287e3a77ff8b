#!/usr/bin/env bash
# Runs the Windows host's tests under Wine in a virtual X display:
#   run_under_wine.sh WIN32_BUILD_DIR [gtest arguments...]
# One Wine prefix per run, created fresh inside the build folder; everything started in it is
# ended with it.
set -euo pipefail
build="$(cd "$1" && pwd)"
shift

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

rm -rf "$WINEPREFIX"
# A screen larger than the window and its full-screen tests need.
exec xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
  wineboot -i >/dev/null 2>&1
  set +e
  wine "$0/bin/win32_host_tests.exe" "$@"
  status=$?
  wineserver -k
  exit $status' "$build" "$@"
