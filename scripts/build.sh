#!/usr/bin/env bash
# Configures and builds the three builds: host (Linux), win64 and win32.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# The host build comes first: it makes the sample payload and the payload
# writer that the Windows builds take from build/host to assemble the patch
# program file inside Update.exe (UPDATER_HOST_BUILD_DIR, UPDATER_PAYLOAD).
for preset in host win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
