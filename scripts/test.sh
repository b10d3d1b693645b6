#!/usr/bin/env bash
# The whole test suite: set-up, build, then every ctest test under a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PT_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
export GTK_OVERLAY_SCROLLING=0 NO_AT_BRIDGE=1
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --output-on-failure -j "${PT_JOBS:-$(nproc)}" "$@"
