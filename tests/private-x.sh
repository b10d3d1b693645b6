#!/usr/bin/env bash
# Runs one test program on an X server of its own, so that the windows of tests running
# beside it never overlap its windows, cover the pixels it reads back or take its synthetic
# keys and clicks. The server picks a free display itself (-displayfd): no race on numbers.
# With PT_TEST_WM=openbox a window manager runs on that server first, as on a desktop.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n 1 "$tmp/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "private-x: the X server did not start" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xpid" 2>/dev/null
  exit 1
fi
wmpid=
if [ -n "${PT_TEST_WM:-}" ]; then
  DISPLAY=":$display" "$PT_TEST_WM" --sm-disable >"$tmp/wm.log" 2>&1 &
  wmpid=$!
  # Managing once it has announced itself on the root window.
  for _ in $(seq 1 200); do
    DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.05
  done
  if ! DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "private-x: the window manager $PT_TEST_WM did not start" >&2
    cat "$tmp/wm.log" >&2
    kill "$wmpid" "$xpid" 2>/dev/null
    exit 1
  fi
fi
DISPLAY=":$display" "$@"
rc=$?
[ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
