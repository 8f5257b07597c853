#!/bin/sh
# The check of the written patch program file: one inflate-and-compare pass
# against one keyed-digest pass, on a big file (by default the wine DLLs
# joined into one, about the size of a big product's patch program file).
# Needs g++ and zlib1g-dev.
#   bench/front_check/run_benchmark.sh [FILE]
set -e
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -I "$here/../.." -o "$work/check_pass_bench" "$here/check_pass_bench.cc" \
  "$here/../../front_end/KeyedDigest.cc" -lz
file=$1
if [ -z "$file" ]; then
  file=$work/joined.bin
  find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows -name '*.dll' | sort | head -n 400 | xargs cat > "$file"
fi
"$work/check_pass_bench" "$file"
