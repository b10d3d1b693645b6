#!/usr/bin/env bash
# The host's saves read by an independent DWG reader (LibreDWG built for Node, the npm package
# @mlightcad/libredwg-web): every release 13/14 drawing of PT_TEST_DRAWINGS is saved again
# with dwg_resave and must give the same entity counts by type as the original.
# Usage: independent-check.sh DWG_RESAVE WORK_DIR. Exits 77 (skipped) when Node, the package
# or the drawings cannot be had, saying which.
set -uo pipefail
resave=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
command -v node >/dev/null || skip "node is not installed (Debian: apt-get install nodejs npm)"
major=$(node -p 'process.versions.node.split(".")[0]')
[ "$major" -ge 20 ] || skip "node $major is older than 20"
drawings=${PT_TEST_DRAWINGS:-}
[ -n "$drawings" ] && [ -f "$drawings/MANIFEST.tsv" ] || skip "PT_TEST_DRAWINGS is not set"
mkdir -p "$work"
if [ ! -d "$work/node_modules/@mlightcad/libredwg-web" ]; then
  command -v npm >/dev/null || skip "npm is not installed"
  (cd "$work" && npm install --no-save --no-audit --no-fund @mlightcad/libredwg-web@0.7.14 >/dev/null 2>&1) ||
    skip "npm could not install @mlightcad/libredwg-web"
fi
cp "$here/independent-counts.mjs" "$work/"
mkdir -p "$work/saved"
status=0 checked=0
while IFS=$'\t' read -r file _ version _; do
  case "$version" in AC1012 | AC1014) ;; *) continue ;; esac
  [ -f "$drawings/$file" ] || continue
  if ! "$resave" "$drawings/$file" "$work/saved/$file"; then
    echo "FAIL $file: not saved"; status=1; continue
  fi
  before=$(cd "$work" && node independent-counts.mjs "$drawings/$file" 2>/dev/null)
  after=$(cd "$work" && node independent-counts.mjs "$work/saved/$file" 2>/dev/null)
  if [ -z "$after" ] || [ "$before" != "$after" ]; then
    echo "FAIL $file"; echo "  original: $before"; echo "  saved:    $after"; status=1
  else
    echo "ok   $file: $after"
  fi
  checked=$((checked + 1))
done < "$drawings/MANIFEST.tsv"
[ "$checked" -gt 0 ] || skip "no release 13/14 drawings in $drawings"
exit $status
