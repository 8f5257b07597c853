# The 32-bit runtime that runs the shipped i686 programs under Wine:
# setup_wine32_runtime, sourced and called by setup.sh (which gives
# installed, apt_update, apt_install and as_root).
#
# This kernel cannot execute i386 code, so 32-bit Wine runs through user-mode
# qemu registered with binfmt_misc. The registration does not survive a
# restart and is made again on every run; it must exist before wine32 is
# installed, since the postinst scripts of its i386 dependencies run i386
# programs. Where binfmt_misc cannot be had (an unprivileged container), the
# 32-bit runtime is left out and the win32 Wine tests are reported as skipped.

BINFMT=/proc/sys/fs/binfmt_misc
QEMU_I386_INTERPRETER=/usr/libexec/qemu-binfmt/i386-binfmt-P
# An i386 ELF executable or shared object, handed to qemu with argv[0] kept
# (P) and the interpreter opened once at registration (F).
QEMU_I386_RULE=":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$QEMU_I386_INTERPRETER:PF"
# bookworm's qemu 7.2 leaves the trap number at -1 in the signal frame, so
# 32-bit Wine cannot handle its own page faults; 10.0 (backports) can.
QEMU_MIN_VERSION=1:10.0~
# Left to Recommends by wine32, but its windows need them; the amd64 copies
# are named too because multi-arch copies must be of one version.
WINE32_LIBRARIES=(libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1
                  libxfixes3 libxxf86vm1 libgnutls30 libdbus-1-3)

# The archive address of the machine's own sources for its release: the
# backports suite is taken from the same place.
archive_address() {
  local codename=$1
  # deb822 stanzas (*.sources): Types, URIs, Suites, Enabled
  awk -v suite="$codename" 'BEGIN { RS = ""; FS = "\n" }
    {
      uri = ""; deb = 0; wanted = 0; enabled = 1
      for (i = 1; i <= NF; i++) {
        n = split($i, w, /[ \t]+/)
        if (w[1] == "Types:") for (j = 2; j <= n; j++) if (w[j] == "deb") deb = 1
        if (w[1] == "Suites:") for (j = 2; j <= n; j++) if (w[j] == suite) wanted = 1
        if (w[1] == "URIs:") uri = w[2]
        if (w[1] == "Enabled:" && w[2] == "no") enabled = 0
      }
      if (deb && wanted && enabled && uri != "") { print uri; exit }
    }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1
  # one-line entries (*.list): deb [options] URI SUITE COMPONENTS
  awk -v suite="$codename" '$1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit }
    }' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1
}

# Adds the release's backports suite unless a source already names it.
add_backports_source() {
  local codename=$1 address
  if grep -rqsw -- "$codename-backports" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
       /etc/apt/sources.list.d/*.sources; then
    return 0
  fi
  address=$(archive_address "$codename" | head -n1)
  if [ -z "$address" ]; then
    echo "setup: no apt source for $codename to take the backports address from" >&2
    return 1
  fi
  echo "deb $address $codename-backports main" |
    as_root tee "/etc/apt/sources.list.d/$codename-backports.list" >/dev/null
}

qemu_recent_enough() {
  local version
  version=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null) || return 1
  installed qemu-user && dpkg --compare-versions "$version" ge "$QEMU_MIN_VERSION"
}

# Mounts binfmt_misc when needed and registers the i386 entry when absent.
register_qemu_i386() {
  if [ ! -e "$BINFMT/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$BINFMT" 2>/dev/null || return 1
  fi
  if [ ! -e "$BINFMT/qemu-i386" ]; then
    printf '%s' "$QEMU_I386_RULE" | as_root tee "$BINFMT/register" >/dev/null 2>&1 || return 1
  fi
  grep -qx enabled "$BINFMT/qemu-i386"
}

setup_wine32_runtime() {
  local codename missing32=() lib
  if [ "$(dpkg --print-architecture)" != amd64 ]; then
    echo "setup: the 32-bit runtime is set up on amd64 only; the win32 Wine tests will be skipped"
    return 0
  fi
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

  if ! qemu_recent_enough; then
    add_backports_source "$codename" || return 1
    echo "setup: installing qemu-user from $codename-backports"
    apt_update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -t "$codename-backports" qemu-user
    qemu_recent_enough || { echo "setup: qemu-user $QEMU_MIN_VERSION or later did not arrive" >&2; return 1; }
  fi

  if ! register_qemu_i386; then
    echo "setup: binfmt_misc cannot be mounted or written here, so the 32-bit programs cannot run;" \
         "the win32 Wine tests will be skipped" >&2
    return 0
  fi

  installed wine32:i386 || missing32+=(wine32:i386)
  for lib in "${WINE32_LIBRARIES[@]}"; do
    installed "$lib:i386" || missing32+=("$lib" "$lib:i386")
  done
  if [ ${#missing32[@]} -gt 0 ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
    echo "setup: installing the 32-bit runtime: ${missing32[*]}"
    apt_update
    apt_install "${missing32[@]}"
  fi

  /usr/lib/wine/wine --version >/dev/null 2>&1 ||
    { echo "setup: the 32-bit Wine loader does not start through qemu" >&2; return 1; }
}
