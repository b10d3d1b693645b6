#!/usr/bin/env bash
# The whole test suite: set-up, build, then every ctest test under a virtual X server.
# Tests that need real drawings from other CAD programs read them from PT_TEST_DRAWINGS;
# unset, it is the cache scripts/fetch-drawings.sh fills, when that exists. Without them
# those tests are listed as skipped, with the reason below the summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PT_BUILD_DIR:-$root/build}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/partorium/drawings
if [ -z "${PT_TEST_DRAWINGS:-}" ] && [ -f "$cache/MANIFEST.tsv" ]; then
  export PT_TEST_DRAWINGS=$cache
fi
if [ -n "${PT_TEST_DRAWINGS:-}" ]; then
  # Tests run in the build folder: a relative folder is taken from where this was started.
  PT_TEST_DRAWINGS=$(cd "$PT_TEST_DRAWINGS" 2>/dev/null && pwd || echo "$PT_TEST_DRAWINGS")
  export PT_TEST_DRAWINGS
fi
"$root/scripts/build.sh"
export GTK_OVERLAY_SCROLLING=0 NO_AT_BRIDGE=1
cd "$build"
rc=0
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --output-on-failure -j "${PT_JOBS:-$(nproc)}" "$@" || rc=$?
# ctest names the skipped tests; their reason is the one "SKIPPED" line each printed.
log=Testing/Temporary/LastTest.log
if [ -f "$log" ] && grep -Eq '^SKIPPED[: ]' "$log"; then
  echo "Skipped tests and why:"
  awk '/^[0-9]+\/[0-9]+ Testing: /{name=$3} /^SKIPPED[: ]/{print "  " name ": " $0}' "$log"
fi
exit $rc
