#!/usr/bin/env bash
# Installs what the builds and tests need, from Debian's packages, when it is
# missing, sets up the 32-bit runtime that runs the shipped i686 programs
# (setup_wine32.sh) and generates the ja_JP.UTF-8 locale. Runs as root, or
# through sudo.
set -euo pipefail

packages=(
  # builds and unit tests
  cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev mingw-w64
  # Wine tests: Windows programs on a virtual display, Japanese texts
  wine wine64 xvfb xauth xdotool imagemagick locales fonts-ipafont-gothic
  # test scripts
  python3 file osslsigncode openssl
  # fetching the compression library's source package
  dpkg-dev debian-archive-keyring
  # the Debian 13 chroot of scripts/debian13.sh
  mmdebstrap
)

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null; then
  as_root() { sudo "$@"; }
else
  as_root() { echo "setup: need root or sudo to run: $*" >&2; return 1; }
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
apt_update() { as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q; }
apt_install() { as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  apt_install "${missing[@]}"
fi

source "$(dirname "$0")/setup_wine32.sh"
setup_wine32_runtime

if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating the ja_JP.UTF-8 locale"
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo "ja_JP.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen
fi

# The source of the compression library the builds compile (Debian's source
# package, into build/third_party; not installed on the machine).
python3 "$(dirname "$0")/fetch_liblzma_source.py" >/dev/null

# Fail here, not in the middle of the tests, if something did not arrive.
for tool in cmake ninja g++ x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ wine wineserver Xvfb import python3 file; do
  command -v "$tool" >/dev/null || { echo "setup: $tool is still missing" >&2; exit 1; }
done
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || { echo "setup: the ja_JP.UTF-8 locale is missing" >&2; exit 1; }
