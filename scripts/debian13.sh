#!/usr/bin/env bash
# Runs the test command (bash scripts/test.sh) on Debian 13 (trixie) from a
# Debian 12 machine: in a trixie chroot made with mmdebstrap from the
# machine's own archive address and kept for the next run, on a fresh clone
# of the tree's committed state. Its arguments go on to the test command
# (and so to CTest), e.g. `-L wine`. Runs as root, or through sudo.
#
#   bash scripts/debian13.sh [CTest arguments]
#
#   DEBIAN13_ROOT  where the chroot is kept (default
#                  /var/cache/kirinamu-updater/debian13: outside the tree, so
#                  that no removal of build/ can reach the folders mounted in it)
#   JOBS           the build's and CTest's parallel jobs inside, as outside
#
# The 32-bit programs run inside through the machine's own qemu: its i386
# binfmt_misc entry is registered with the F flag (scripts/setup_wine32.sh),
# so the kernel opened the interpreter once and needs no qemu in the chroot.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
root=${DEBIAN13_ROOT:-/var/cache/kirinamu-updater/debian13}
release=trixie
clone=/srv/updater

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null; then
  as_root() { sudo "$@"; }
else
  echo "debian13: need root or sudo" >&2
  exit 1
fi
# archive_address and register_qemu_i386
source scripts/setup_wine32.sh

command -v mmdebstrap >/dev/null ||
  { echo "debian13: mmdebstrap is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
register_qemu_i386 ||
  echo "debian13: no i386 binfmt_misc entry; the win32 Wine tests will be skipped" >&2

# The chroot, made once. qemu-user is there only so that setup.sh inside
# finds a recent enough one and asks for no backports suite.
if [ ! -e "$root/etc/os-release" ]; then
  host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  address=$(archive_address "$host_release" || true)
  [ -n "$address" ] || { echo "debian13: no apt source for $host_release to take the address from" >&2; exit 1; }
  echo "debian13: making a $release chroot in $root from $address"
  as_root rm -rf "$root.new"
  as_root mkdir -p "$(dirname "$root")"
  as_root mmdebstrap --variant=apt --include=ca-certificates,qemu-user "$release" "$root.new" "$address"
  as_root mv "$root.new" "$root"
fi

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do as_root umount -l "${mounted[i]}" || true; done
}
trap unmount_all EXIT
mount_in() {
  local target=$root$1
  shift
  as_root mount "$@" "$target"
  mounted+=("$target")
}
# Slaves, so that their unmounting here never reaches the machine's own.
mount_in /proc -t proc proc
mount_in /sys --rbind --make-rslave /sys
mount_in /dev --rbind --make-rslave /dev
mount_in /proc/sys/fs/binfmt_misc -t binfmt_misc binfmt_misc 2>/dev/null || true

as_root cp -L /etc/resolv.conf "$root/etc/resolv.conf"
as_root rm -rf "$root$clone"
as_root git clone --quiet "$tree" "$root$clone"
echo "debian13: bash scripts/test.sh $* in $release, on $(git rev-parse --short HEAD)"
as_root chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM="${TERM:-dumb}" \
  JOBS="${JOBS:-}" bash -c 'cd "$0" && bash scripts/test.sh "$@"' "$clone" "$@"
