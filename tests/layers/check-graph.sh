#!/bin/sh
# check-graph.sh CMAKE SOURCE WORK
# Configures SOURCE afresh in WORK with --graphviz, then fails when the graph of the product's
# libraries has a cycle, or when it differs from the picture between the layers markers of
# docs/architecture.md (which it then prints as it should be).
set -eu
cmake=$1 src=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
if ! "$cmake" -S "$src" -B "$work/build" -DPT_BENCH=OFF --graphviz="$work/targets.dot" \
    >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  exit 1
fi
# Node lines name a node: "node3" [ label = "pt_drawing", ... ]; edge lines join two (the
# legend's nodes are not quoted).
awk -F'"' '
  /^ *"node[0-9]+" -> "node[0-9]+"/ { edges[++n] = $2 " " $4; next }
  /^ *"node[0-9]+" \[ label = / { name[$2] = $4 }
  END { for (i = 1; i <= n; i++) { split(edges[i], e, " "); print name[e[1]], name[e[2]] } }
' "$work/targets.dot" | sort -u >"$work/edges.txt"
if [ ! -s "$work/edges.txt" ]; then
  echo "no edges in $work/targets.dot"
  exit 1
fi
if ! tsort "$work/edges.txt" >/dev/null 2>"$work/tsort.txt"; then
  echo "the targets link in a cycle:"
  cat "$work/tsort.txt"
  exit 1
fi
echo "no cycle among $(wc -l <"$work/edges.txt") links"
awk '{ print "  " $1 " --> " $2 }' "$work/edges.txt" >"$work/expected.txt"
sed -n '/<!-- layers:begin/,/<!-- layers:end/p' "$src/docs/architecture.md" | grep -- '-->' | grep -v '<!--' \
  | sort -u >"$work/documented.txt" || true
sort -u "$work/expected.txt" >"$work/expected.sorted"
if ! diff -u "$work/documented.txt" "$work/expected.sorted"; then
  echo "docs/architecture.md does not show the build's links; its picture should read:"
  cat "$work/expected.sorted"
  exit 1
fi
echo "docs/architecture.md shows the build's links"
