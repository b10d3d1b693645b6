#!/usr/bin/env bash
# scripts/fetch-drawings.sh against a file:// mirror laid out like the sources
# (OWNER/REPO/COMMIT/PATH): every file arrives with its hash checked, a file whose bytes do not
# match the list is refused and not kept, and a damaged copy in the cache is replaced.
#   FetchTest.sh SOURCE_DIR          made-up files and list (always runs)
#   FetchTest.sh SOURCE_DIR --real   the project's own list over a mirror of PT_TEST_DRAWINGS
set -u
src=$1
fetch=$src/scripts/fetch-drawings.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
check() { # check WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fails=$((fails + 1)); fi
}
sha() { sha256sum "$1" | cut -d' ' -f1; }

if [ "${2:-}" = --real ]; then
  real=${PT_TEST_DRAWINGS:-}
  if [ -z "$real" ] || [ ! -f "$real/MANIFEST.tsv" ]; then
    echo "SKIPPED the real drawings (PT_TEST_DRAWINGS is not set or has no MANIFEST.tsv): run scripts/fetch-drawings.sh, or set PT_TEST_DRAWINGS to a folder of them"
    [ -n "${PT_REQUIRE_TEST_DRAWINGS:-}" ] && [ "${PT_REQUIRE_TEST_DRAWINGS}" != 0 ] && exit 1
    exit 77
  fi
  # Each listed file put where its repository, commit and path say: the list's hashes must
  # be those of the drawings the tests were written against.
  while IFS=$'\t' read -r file _ repo commit path; do
    [ "$file" = file ] && continue
    mkdir -p "$(dirname "$tmp/mirror/$repo/$commit/$path")"
    cp "$real/$file" "$tmp/mirror/$repo/$commit/$path"
  done <"$src/tests/drawings/sources.tsv"
  PT_DRAWINGS_BASE_URL=file://$tmp/mirror "$fetch" "$tmp/cache" >"$tmp/out" 2>&1
  check "the whole list fetches and verifies" test $? -eq 0
  n=$(($(wc -l <"$src/tests/drawings/sources.tsv") - 1))
  check "all $n drawings arrived" test "$(ls "$tmp/cache"/*.dwg | wc -l)" -eq "$n"
  for f in "$tmp/cache"/*.dwg; do
    cmp -s "$f" "$real/$(basename "$f")" || check "$(basename "$f") has the bytes of the original" false
  done
  check "the manifest is there" cmp -s "$tmp/cache/MANIFEST.tsv" "$src/tests/drawings/MANIFEST.tsv"
  cat "$tmp/out"
  exit $((fails > 0))
fi

# A mirror of three made-up files, one with a space in its path, and their list.
mkdir -p "$tmp/mirror/someone/parts/0123abc/samples/r14" "$tmp/mirror/other/lib/cafe42/test data"
printf 'first drawing' >"$tmp/mirror/someone/parts/0123abc/samples/r14/a.dwg"
printf 'second drawing' >"$tmp/mirror/someone/parts/0123abc/samples/b.dwg"
printf 'third drawing' >"$tmp/mirror/other/lib/cafe42/test data/City map.dwg"
{
  printf 'file\tsha256\trepo\tcommit\tpath\n'
  printf 'x-a.dwg\t%s\tsomeone/parts\t0123abc\tsamples/r14/a.dwg\n' "$(sha "$tmp/mirror/someone/parts/0123abc/samples/r14/a.dwg")"
  printf 'x-b.dwg\t%s\tsomeone/parts\t0123abc\tsamples/b.dwg\n' "$(sha "$tmp/mirror/someone/parts/0123abc/samples/b.dwg")"
  printf 'y-city.dwg\t%s\tother/lib\tcafe42\ttest data/City map.dwg\n' "$(sha "$tmp/mirror/other/lib/cafe42/test data/City map.dwg")"
} >"$tmp/list.tsv"
run() { PT_DRAWINGS_LIST=$tmp/list.tsv PT_DRAWINGS_BASE_URL=file://$tmp/mirror "$fetch" "$@" >"$tmp/out" 2>&1; }

run "$tmp/cache"
check "a good mirror fetches" test $? -eq 0
check "every file arrived with its bytes" cmp -s "$tmp/cache/y-city.dwg" "$tmp/mirror/other/lib/cafe42/test data/City map.dwg"
check "the folder is marked complete" test -f "$tmp/cache/MANIFEST.tsv"

# Verified files are not fetched again: the mirror may be gone.
mv "$tmp/mirror" "$tmp/gone"
run "$tmp/cache"
check "a complete cache needs no mirror" test $? -eq 0
mv "$tmp/gone" "$tmp/mirror"

# A mirror whose file does not match the list, with a damaged copy in the cache: refused,
# neither kept, the folder not complete.
printf 'tampered' >"$tmp/mirror/someone/parts/0123abc/samples/b.dwg"
chmod u+w "$tmp/cache/x-b.dwg"
printf 'damaged' >"$tmp/cache/x-b.dwg"
run "$tmp/cache"
check "a wrong hash fails" test $? -ne 0
check "the message names the refused file" grep -q "refused x-b.dwg" "$tmp/out"
check "the refused file is not kept" test ! -e "$tmp/cache/x-b.dwg"
check "no partial download is left" test -z "$(ls -A "$tmp/cache" | grep '^\.fetch')"
check "the folder is no longer marked complete" test ! -e "$tmp/cache/MANIFEST.tsv"
check "the good files stay" test -f "$tmp/cache/x-a.dwg"

# A damaged copy in the cache is fetched again when the mirror is right.
chmod u+w "$tmp/cache/x-a.dwg"
printf 'damaged' >"$tmp/cache/x-a.dwg"
run "$tmp/cache"
check "a damaged cached copy is fetched again" cmp -s "$tmp/cache/x-a.dwg" "$tmp/mirror/someone/parts/0123abc/samples/r14/a.dwg"
printf 'second drawing' >"$tmp/mirror/someone/parts/0123abc/samples/b.dwg"
run "$tmp/cache"
check "once the mirror is right the folder completes" test $? -eq 0 -a -f "$tmp/cache/MANIFEST.tsv"

# A file missing from the mirror fails too.
rm "$tmp/mirror/someone/parts/0123abc/samples/r14/a.dwg"
run "$tmp/other"
check "a missing file fails" test $? -ne 0
check "the message names it" grep -q "could not fetch x-a.dwg" "$tmp/out"

# The default folder is the cache under XDG_CACHE_HOME, outside the source tree.
printf 'first drawing' >"$tmp/mirror/someone/parts/0123abc/samples/r14/a.dwg"
XDG_CACHE_HOME=$tmp/xdg run
check "the default folder is \$XDG_CACHE_HOME/partorium/drawings" test -f "$tmp/xdg/partorium/drawings/MANIFEST.tsv"

[ "$fails" -eq 0 ] || { cat "$tmp/out"; exit 1; }
