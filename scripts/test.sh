#!/usr/bin/env bash
# Sets everything up, builds all three builds and runs every test (unit tests
# and the Wine tests) through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset host -j "${JOBS:-2}" "$@"
