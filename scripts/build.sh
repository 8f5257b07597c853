#!/usr/bin/env bash
# Configures and builds the builds: host (Linux), win64, win32, the second
# product's win64-orrery-desk and win32-orrery-desk (its Update.exe only), and
# fuzz (the libFuzzer target, built with clang, that the host build's CTest
# runs).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# The host build comes first: it makes the sample payload and the payload
# writer that the Windows builds take from build/host to assemble the patch
# program file inside Update.exe (UPDATER_HOST_BUILD_DIR, UPDATER_PAYLOAD).
for preset in host win64 win32 win64-orrery-desk win32-orrery-desk fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
