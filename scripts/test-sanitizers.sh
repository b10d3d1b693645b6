#!/usr/bin/env bash
# The test suite under the sanitizers, each in a build folder of its own beside build/:
#   asan  every test under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   tsan  the loader and dialog tests, where the threads are, under ThreadSanitizer (build-tsan/)
# scripts/test-sanitizers.sh [asan] [tsan]   (both when none is named); extra ctest options
# go in PT_CTEST_ARGS. Set-up and the real drawings (PT_TEST_DRAWINGS) as scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PT_JOBS:-$(nproc)}
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(asan tsan)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/partorium/drawings
if [ -z "${PT_TEST_DRAWINGS:-}" ] && [ -f "$cache/MANIFEST.tsv" ]; then
  export PT_TEST_DRAWINGS=$cache
fi
if [ -n "${PT_TEST_DRAWINGS:-}" ]; then
  PT_TEST_DRAWINGS=$(cd "$PT_TEST_DRAWINGS" 2>/dev/null && pwd || echo "$PT_TEST_DRAWINGS")
  export PT_TEST_DRAWINGS
fi
"$root/scripts/deps.sh"
export GTK_OVERLAY_SCROLLING=0 NO_AT_BRIDGE=1

suite() { # build folder, then ctest options
  local dir=$1
  shift
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --output-on-failure -j "$jobs" ${PT_CTEST_ARGS:-} "$@")
}

for run in "${runs[@]}"; do
  start=$(date +%s)
  case $run in
  asan)
    cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPT_SANITIZE=ON \
      -DPT_BENCH=OFF >/dev/null
    cmake --build "$root/build-asan" -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 \
      LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      suite "$root/build-asan"
    ;;
  tsan)
    tests=(loader_test loader_gui_test ui_dialog_test ui_block_list_test)
    cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPT_TSAN=ON \
      -DPT_BENCH=OFF >/dev/null
    cmake --build "$root/build-tsan" -j "$jobs" --target "${tests[@]}"
    TSAN_OPTIONS="suppressions=$root/tests/loader/tsan-gui.supp halt_on_error=1 second_deadlock_stack=1" \
      suite "$root/build-tsan" -R "^($(IFS='|'; echo "${tests[*]}"))\$"
    ;;
  *)
    echo "unknown sanitizer run: $run (asan or tsan)" >&2
    exit 2
    ;;
  esac
  echo "sanitizer run $run: $(($(date +%s) - start)) s"
done
