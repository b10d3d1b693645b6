#!/usr/bin/env bash
# Builds everything, prepares a profile on first run with the library registered for the
# module, and starts the host with the module loaded.
#   scripts/run.sh [--library DIR] [--profile DIR] [cadhost options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PT_BUILD_DIR:-$root/build}
profile=$build/profile
# the project's own sample library, made by the build
library=$build/samples
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --library) library=$(cd "${2:?--library needs a folder}" && pwd); shift 2 ;;
    --profile) profile=${2:?--profile needs a folder}; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

"$root/scripts/build.sh"

# First run only: the module reads its folder list from partorium.ini on the search path.
ini=$profile/support/partorium.ini
if [ ! -e "$ini" ]; then
  mkdir -p "$profile/support"
  if [ -n "$library" ]; then
    # the folder's own section gives the text the directory pane shows for it
    name=$(basename "$library")
    [ "$library" = "$build/samples" ] && name="Sample library"
    printf '[Paths]\nNumPaths=1\nPath1=%s\n\n[%s]\nDescription=%s\n' \
      "$library" "$library" "$name" > "$ini"
  else
    echo "run.sh: no library folder (give one with --library DIR); starting with none" >&2
    printf '[Paths]\nNumPaths=0\n' > "$ini"
  fi
fi

exec "$build/apps/cadhost/cadhost" --load "$build/src/libpartorium.so" --profile "$profile" \
  ${args[@]+"${args[@]}"}
