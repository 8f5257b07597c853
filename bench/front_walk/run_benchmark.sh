#!/bin/sh
# The calls of the front end's link walk and hidden commands under Wine,
# over a copy of a folder tree (by default the Wine libraries, about 700
# files, the size of a big product's folder), in a private prefix that is
# removed at the end. Needs the Windows cross compilers and Wine.
#   bench/front_walk/run_benchmark.sh [FOLDER] [ROUNDS] [win64|win32]
set -e
here=$(dirname "$0")
folder=${1:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
rounds=${2:-7}
case ${3:-win64} in
  win64) compiler=x86_64-w64-mingw32-g++ ;;
  win32) compiler=i686-w64-mingw32-g++ ;;
  *) echo "run_benchmark.sh: the build is win64 or win32" >&2; exit 2 ;;
esac
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$compiler" -O2 -std=c++20 -static -D_WIN32_WINNT=0x0601 -o "$work/walk_calls_bench.exe" \
  "$here/walk_calls_bench.cc"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
cp -r "$folder" "$WINEPREFIX/drive_c/TREE"
/usr/lib/wine/wine64 "$work/walk_calls_bench.exe" 'C:\TREE' "$rounds"
