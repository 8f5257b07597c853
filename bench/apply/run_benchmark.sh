#!/usr/bin/env bash
# Time and memory of applying a real update: the Linux build of the patch
# program beside `xdelta3 -d` and `cp` of the new file, on the three real
# update pairs of bench/real_pairs.sh (about 0.7 MB, 2 MB and 47 MB), side by
# side in one run on one machine.
#
#   bash bench/apply/run_benchmark.sh [work-dir]
#
# BUILD_DIR is a host build (default build/host; the targets it needs are
# built). RUNS (default 5) is how often each is timed, the runs of the three
# taking turns; the best wall time counts, shown with that run's CPU time
# (user + system) and peak memory (maximum resident set, from /usr/bin/time).
# BASELINE_PROGRAM names another Linux patch program (an older build, say) to
# time beside them. Packages go to the work folder (default /tmp/maker-bench,
# shared with bench/maker), never into the repository; xdelta3 is installed
# with apt-get when it is missing (as root, or through sudo). The machine's
# load average is shown before and after: the figures are only as steady as
# the machine is quiet. A last row, "file work alone", is what any program
# must spend on the record's file work with nothing to decode (io_floor.cc:
# the old file's CRC, writing and flushing the new file, reading it back for
# its CRC), timed by itself, without the process start.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
work=${1:-/tmp/maker-bench}
runs=${RUNS:-5}
build=${BUILD_DIR:-$source_dir/build/host}
mkdir -p "$work"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v xdelta3 >/dev/null; then
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends xdelta3
fi

cmake --build "$build" --target patch_maker patch_program io_floor -j "${JOBS:-2}" >/dev/null
patch_maker=$build/tools/patch_maker/patch_maker
io_floor=$build/bench/apply/io_floor
# Symbol names of an unstripped build may hold the bytes "Diff": the program
# file is made from a stripped copy, as it would be shipped.
programs=("$work/patch_program")
strip -o "${programs[0]}" "$build/patch_program/patch_program"
tools=("patch_program")
if [ -n "${BASELINE_PROGRAM:-}" ]; then
  programs+=("$work/baseline_program")
  strip -o "${programs[1]}" "$BASELINE_PROGRAM"
  tools+=("baseline patch_program")
fi
source "$source_dir/bench/real_pairs.sh"

# Runs a command once and prints "wall cpu kilobytes" (seconds, seconds, KB).
# The wall time is taken to the millisecond around /usr/bin/time, whose own
# figure has only two decimals.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; return 1; }
  awk -v start="$start" -v end="$EPOCHREALTIME" '{printf "%.3f %.2f %d\n", end - start, $1 + $2, $3}' "$work/time.txt"
}

# Keeps the best (lowest wall) of the runs of one tool: best[tool] holds
# "wall cpu kilobytes".
declare -A best
keep() {
  local tool=$1 figures=$2
  if [ -z "${best[$tool]:-}" ] || awk "BEGIN{exit !(${figures%% *} < ${best[$tool]%% *})}"; then best[$tool]=$figures; fi
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, best wall time shown"
echo
echo "| pair | old → new bytes | tool | wall s | CPU s | peak MB | wall ÷ xdelta3 -d | wall ÷ cp |"
echo "|---|---|---|---|---|---|---|---|"
for pair in "${benchmark_pairs[@]:0:3}"; do
  if ! fetch_pair "$pair"; then
    echo "| $pair_name | only one version of $pair_package in the archive | | | | | | |"
    continue
  fi
  case_dir="$work/apply/$pair_package"
  rm -rf "$case_dir" && mkdir -p "$case_dir"
  cat >"$case_dir/list.records" <<LIST
[patch]
target = target.bin
old = $pair_old
new = $pair_new
LIST
  for i in "${!programs[@]}"; do
    "$patch_maker" make "$case_dir/list.records" --image "${programs[$i]}" --program "$case_dir/program$i" >/dev/null
    chmod +x "$case_dir/program$i"
  done
  xdelta3 -9 -N -S none -f -e -s "$pair_old" "$pair_new" "$case_dir/delta.vcdiff"

  best=()
  for ((run = 0; run < runs; run++)); do
    for i in "${!programs[@]}"; do
      rm -rf "$case_dir/install" && mkdir -p "$case_dir/install"
      cp "$pair_old" "$case_dir/install/target.bin"
      cp "$case_dir/program$i" "$case_dir/install/patch"
      keep "${tools[$i]}" "$(measure "$case_dir/install/patch")"
      cmp -s "$case_dir/install/target.bin" "$pair_new" || { echo "${tools[$i]} did not rebuild $pair_name" >&2; exit 1; }
    done
    rm -f "$case_dir/xdelta3.out"
    keep "xdelta3 -d" "$(measure xdelta3 -d -f -s "$pair_old" "$case_dir/delta.vcdiff" "$case_dir/xdelta3.out")"
    cmp -s "$case_dir/xdelta3.out" "$pair_new" || { echo "xdelta3 did not rebuild $pair_name" >&2; exit 1; }
    rm -f "$case_dir/cp.out"
    keep "cp" "$(measure cp "$pair_new" "$case_dir/cp.out")"
    read -r floor_wall _ < <("$io_floor" "$pair_old" "$pair_new" "$case_dir/floor.out")
    keep "file work alone" "$floor_wall - -"
  done

  read -r xdelta_wall _ _ <<<"${best["xdelta3 -d"]}"
  read -r cp_wall _ _ <<<"${best[cp]}"
  for tool in "${tools[@]}" "xdelta3 -d" "cp" "file work alone"; do
    read -r wall cpu kilobytes <<<"${best[$tool]}"
    ratios=$(awk "BEGIN{d = $xdelta_wall > 0 ? $xdelta_wall : 0.01; c = $cp_wall > 0 ? $cp_wall : 0.01;
                        printf \"%.2f | %.1f\", $wall / d, $wall / c}")
    [ "$kilobytes" = - ] && megabytes=- || megabytes=$((kilobytes / 1024))
    echo "| $pair_name | $(stat -c %s "$pair_old") → $(stat -c %s "$pair_new") | $tool | $wall | $cpu |" \
         "$megabytes | $ratios |"
  done
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
