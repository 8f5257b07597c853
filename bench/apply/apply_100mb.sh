#!/usr/bin/env bash
# Applies one record that rebuilds a 100 MiB file with the Linux patch program
# and reports its throughput (MB/s of the rebuilt file: reading the old file
# and its CRC, writing the new one, reading it back and its CRC, moving it
# into place) beside `cp` of the new file, in the same run, on the same disk.
#
#   bench/apply/apply_100mb.sh [BUILD_DIR] [SIZE_MB] [RUNS]
# BUILD_DIR is a host build (default build/host); it builds what it needs.
# MB/s are millions of bytes of the rebuilt file per second of wall-clock time
# (and, beside it, of CPU time).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/host}
size_mb=${2:-100}
runs=${3:-3}

cmake --build "$build" --target patch_program apply_fixture >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/apply-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/apply/apply_fixture" "$build/patch_program/patch_program" "$work" "$size_mb"
chmod +x "$work/patch"
cp "$work/Target.bin" "$work/Target.orig"

# "<wall ms> <cpu ms>" that a command takes (cpu: user + system). The CPU
# time tells the program's own cost apart from waiting for a shared machine.
milliseconds() {
  local TIMEFORMAT='%3R %3U %3S' times real user sys
  times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  read -r real user sys <<<"${times//./}"
  echo "$((10#$real)) $((10#$user + 10#$sys))"
}

# "<seconds> s, <MB/s> MB/s" for the file's bytes in the given milliseconds.
rate() { printf '%d.%03d s, %d MB/s' $(($1 / 1000)) $(($1 % 1000)) $((bytes / 1000 / ($1 > 0 ? $1 : 1))); }

bytes=$(stat -c %s "$work/Target.new")
best_apply=0 best_apply_cpu=0 best_copy=0 best_copy_cpu=0
for run in $(seq "$runs"); do
  cp "$work/Target.orig" "$work/Target.bin"
  read -r apply apply_cpu <<<"$(milliseconds "$work/patch")"
  cmp -s "$work/Target.bin" "$work/Target.new" || { echo "run $run: the rebuilt file differs" >&2; exit 1; }
  rm -f "$work/copy"
  read -r copy copy_cpu <<<"$(milliseconds cp "$work/Target.new" "$work/copy")"
  echo "run $run: apply $(rate "$apply") (CPU $(rate "$apply_cpu")); cp $(rate "$copy") (CPU $(rate "$copy_cpu"))"
  if [ "$best_apply" -eq 0 ] || [ "$apply" -lt "$best_apply" ]; then best_apply=$apply best_apply_cpu=$apply_cpu; fi
  if [ "$best_copy" -eq 0 ] || [ "$copy" -lt "$best_copy" ]; then best_copy=$copy best_copy_cpu=$copy_cpu; fi
done
echo "best of $runs, $bytes bytes rebuilt:"
echo "  apply: $(rate "$best_apply") (CPU $(rate "$best_apply_cpu"))"
echo "  cp:    $(rate "$best_copy") (CPU $(rate "$best_copy_cpu"))"
