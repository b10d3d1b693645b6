#!/usr/bin/env bash
# Runs one test program on an X server of its own, so that the windows of tests running
# beside it never overlap its windows, cover the pixels it reads back or take its synthetic
# keys and clicks. The server picks a free display itself (-displayfd): no race on numbers.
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
DISPLAY=":$display" "$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
