#!/usr/bin/env bash
# Payload size, time to make and time to apply, on pairs of real binaries
# that differ as a product update does: the same library from two package
# versions of Debian's archive (the version of the main suite and the newer
# one from its security suite): about 0.7 MB, 2 MB and 47 MB, and a 92 MB
# library whose newer package is a rebuild with almost nothing changed. Ours
# beside xdelta3 -9 -N -S none, bsdiff and zstd -19 --patch-from; applying
# beside xdelta3 -d and cp.
#
#   bash bench/maker/run_benchmark.sh [work-dir]
#
# Packages are fetched with apt-get download into the work folder (default
# /tmp/maker-bench) and never committed. Needs root (or sudo) once, to
# install xdelta3, bsdiff and zstd. RUNS (default 3) is how often each small
# pair is timed; the best run counts. The large pair is timed once.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
work=${1:-/tmp/maker-bench}
runs=${RUNS:-3}
build=${BUILD_DIR:-$source_dir/build/maker-bench}
mkdir -p "$work"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for tool in xdelta3 bsdiff zstd; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --preset host -B "$build" >/dev/null
cmake --build "$build" --target patch_maker patch_program -j "${JOBS:-2}" >/dev/null
patch_maker=$build/tools/patch_maker/patch_maker
# The debug build's symbol names hold the bytes "Diff"; the program file is
# made from a stripped copy, as it would be shipped.
patch_program=$work/patch_program
strip -o "$patch_program" "$build/patch_program/patch_program"

source "$source_dir/bench/real_pairs.sh"

# The best wall time (seconds) of running a command `count` times, with that
# run's CPU time (user + system) and peak memory, as "wall (cpu s, MB)".
timed() {
  local count=$1; shift
  local best="" shown=""
  for ((i = 0; i < count; i++)); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
      { cat "$work/stderr.txt" >&2; return 1; }
    read -r wall user sys kilobytes <"$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then
      best=$wall
      shown=$(awk "BEGIN{printf \"%s (%.2f s, %d MB)\", $wall, $user + $sys, $kilobytes / 1024}")
    fi
  done
  echo "$shown"
}

size_of() { stat -c %s "$1"; }

echo "| pair | versions | old → new bytes | tool | payload bytes | make: wall s (cpu s, peak MB) | apply: wall s (cpu s, peak MB) |"
echo "|---|---|---|---|---|---|---|"
for pair in "${benchmark_pairs[@]}"; do
  if ! fetch_pair "$pair"; then
    echo "| $pair_name | only one version of $pair_package in the archive | | | | | |"
    continue
  fi
  name=$pair_name package=$pair_package old=$pair_old new=$pair_new
  count=$runs
  [ "$(size_of "$new")" -gt 20000000 ] && count=1
  case_dir="$work/run/$package"
  rm -rf "$case_dir" && mkdir -p "$case_dir"
  sizes="$(size_of "$old") → $(size_of "$new")"
  label="$name | $pair_versions | $sizes"

  # Ours: make the payload and the patch program file, then let the patch
  # program apply it beside a copy of the old file.
  cat >"$case_dir/list.records" <<LIST
[patch]
target = target.bin
old = $old
new = $new
LIST
  make_time=$(timed "$count" "$patch_maker" make "$case_dir/list.records" --payload "$case_dir/ours.payload")
  "$patch_maker" make "$case_dir/list.records" --image "$patch_program" --program "$case_dir/ours.program" >/dev/null
  apply_best="" apply_time=""
  for ((i = 0; i < count; i++)); do
    rm -rf "$case_dir/install" && mkdir -p "$case_dir/install"
    cp "$old" "$case_dir/install/target.bin"
    cp "$case_dir/ours.program" "$case_dir/install/patch" && chmod +x "$case_dir/install/patch"
    shown=$(timed 1 "$case_dir/install/patch")
    cmp -s "$case_dir/install/target.bin" "$new" || { echo "our patch program did not rebuild $name" >&2; exit 1; }
    wall=${shown%% *}
    if [ -z "$apply_best" ] || awk "BEGIN{exit !($wall < $apply_best)}"; then apply_best=$wall; apply_time=$shown; fi
  done
  echo "| $label | patch_maker + patch_program | $(size_of "$case_dir/ours.payload") | $make_time | $apply_time |"

  make_time=$(timed "$count" xdelta3 -9 -N -S none -f -e -s "$old" "$new" "$case_dir/xdelta3.vcdiff")
  apply_time=$(timed "$count" xdelta3 -d -f -s "$old" "$case_dir/xdelta3.vcdiff" "$case_dir/xdelta3.out")
  cmp -s "$case_dir/xdelta3.out" "$new" || { echo "xdelta3 did not rebuild $name" >&2; exit 1; }
  echo "| $label | xdelta3 -9 -N -S none | $(size_of "$case_dir/xdelta3.vcdiff") | $make_time | $apply_time |"

  make_time=$(timed "$count" bsdiff "$old" "$new" "$case_dir/bsdiff.patch")
  echo "| $label | bsdiff | $(size_of "$case_dir/bsdiff.patch") | $make_time | |"

  make_time=$(timed "$count" zstd -q -f -19 --long=28 --patch-from="$old" "$new" -o "$case_dir/zstd.patch")
  echo "| $label | zstd -19 --patch-from | $(size_of "$case_dir/zstd.patch") | $make_time | |"

  apply_time=$(timed "$count" cp "$new" "$case_dir/cp.out")
  echo "| $label | cp of the new file | | | $apply_time |"
done
