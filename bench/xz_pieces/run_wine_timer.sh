#!/usr/bin/env bash
# Times the .xz piece decoder of the Windows builds under Wine on the pieces
# that xz_pieces_bench --keep-piece DIR kept: builds xz_piece_timer.exe
# against the decoder libraries of build/win64 and build/win32 (build them
# first), with the keyed digest of commit 1d79fe0 beside it to time the
# other check, and runs it in a private prefix (the 32-bit one through
# qemu).
#   bash bench/xz_pieces/run_wine_timer.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pieces=$1
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
lzma_api=$(ls -d "$root"/build/third_party/xz-utils-*/src/liblzma/api | head -n1)
mkdir -p "$work/front_end"
for file in KeyedDigest.h KeyedDigest.cc; do git -C "$root" show "1d79fe0:front_end/$file" >"$work/front_end/$file"; done
for build in win64:x86_64 win32:i686; do
  preset=${build%%:*} arch=${build##*:}
  "$arch-w64-mingw32-g++" -std=c++20 -O2 -static -DLZMA_API_STATIC -DKEYED_DIGEST_TIMER -I"$root" -I"$work" \
    -I"$lzma_api" "$root/bench/xz_pieces/xz_piece_timer.cc" "$work/front_end/KeyedDigest.cc" \
    "$root/build/$preset/patch_resource/libxz_piece_decoder.a" "$root/build/$preset/libliblzma_decoder.a" \
    -o "$work/timer-$preset.exe"
done
export WINEPREFIX=$work/prefix WINEDEBUG=-all
/usr/lib/wine/wine64 cmd.exe /c exit >/dev/null 2>&1 || true
for piece in "$pieces"/piece-*.xz; do
  length=$(cat "${piece%.xz}.length")
  for preset in win64 win32; do
    echo "$preset $(basename "$piece"): $(/usr/lib/wine/wine64 "$work/timer-$preset.exe" "Z:${piece//\//\\}" "$length" 3)"
  done
done
