#!/usr/bin/env bash
# Fetches the real drawings the tests use from the public repositories they were published
# in (tests/drawings/sources.tsv: file, SHA-256, repository, commit, path) into a cache
# outside the source tree, and checks every file against its SHA-256: a file that does not
# match is refused and not kept. Files already in the cache with the right hash are kept.
#
#   scripts/fetch-drawings.sh [FOLDER]
#
# FOLDER defaults to $XDG_CACHE_HOME/partorium/drawings (~/.cache/partorium/drawings), which
# scripts/test.sh uses when PT_TEST_DRAWINGS is unset. PT_DRAWINGS_BASE_URL replaces
# https://raw.githubusercontent.com (a mirror laid out as BASE/OWNER/REPO/COMMIT/PATH, a
# file:// one too); PT_DRAWINGS_LIST replaces the list.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=${PT_DRAWINGS_LIST:-$root/tests/drawings/sources.tsv}
manifest=$root/tests/drawings/MANIFEST.tsv
base=${PT_DRAWINGS_BASE_URL:-https://raw.githubusercontent.com}
base=${base%/}
dest=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/partorium/drawings}
command -v curl >/dev/null || { echo "fetch-drawings: curl is needed (scripts/deps.sh installs it)" >&2; exit 1; }
mkdir -p "$dest"
# The tests take the folder as complete only once MANIFEST.tsv is there: it comes last.
rm -f "$dest/MANIFEST.tsv"

# A path as it goes into a URL: every byte but the unreserved ones and "/" percent-encoded.
encode() {
  local LC_ALL=C s=$1 out= c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [A-Za-z0-9._~/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

ok=0 failed=0
while IFS=$'\t' read -r file sha repo commit path; do
  [ "$file" = file ] && continue # the column names
  [ -n "$file" ] || continue
  case $file in */* | .* | "") echo "fetch-drawings: bad file name in the list: $file" >&2; failed=$((failed + 1)); continue ;; esac
  target=$dest/$file
  if [ -f "$target" ]; then
    if [ "$(sha256sum "$target" | cut -d' ' -f1)" = "$sha" ]; then
      ok=$((ok + 1))
      continue
    fi
    rm -f "$target" # a damaged or changed copy is never kept
  fi
  url=$base/$repo/$commit/$(encode "$path")
  tmp=$(mktemp "$dest/.fetch.XXXXXX")
  if ! curl -fsSL --retry 2 --connect-timeout 20 -o "$tmp" "$url"; then
    echo "fetch-drawings: could not fetch $file from $url" >&2
    rm -f "$tmp"
    failed=$((failed + 1))
    continue
  fi
  got=$(sha256sum "$tmp" | cut -d' ' -f1)
  if [ "$got" != "$sha" ]; then
    echo "fetch-drawings: refused $file from $url: its SHA-256 is $got, the list says $sha" >&2
    rm -f "$tmp"
    failed=$((failed + 1))
    continue
  fi
  chmod 0444 "$tmp"
  mv -f "$tmp" "$target"
  ok=$((ok + 1))
done <"$list"

if [ "$failed" -gt 0 ]; then
  echo "fetch-drawings: $failed of $((ok + failed)) drawings missing in $dest; the tests that need them stay skipped" >&2
  exit 1
fi
cat >"$dest/README.md" <<'TEXT'
Real drawings made by other CAD programs, fetched by scripts/fetch-drawings.sh from the public
repositories named in the project's tests/drawings/sources.tsv. Read-only: tests copy them to
a temporary folder before writing.
TEXT
cp "$manifest" "$dest/MANIFEST.tsv.tmp" && mv -f "$dest/MANIFEST.tsv.tmp" "$dest/MANIFEST.tsv"
echo "fetch-drawings: $ok drawings in $dest"
echo "scripts/test.sh finds them there; elsewhere: export PT_TEST_DRAWINGS=$dest"
