#!/usr/bin/env bash
# Sets everything up and builds the Linux and Windows programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
echo "built: build/host, build/win64, build/win32"
