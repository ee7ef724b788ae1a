# Pieces shared by the checks that run VelmoNotes in a clean Debian 12 root (sourced, not run).
# Needs root, debootstrap and network access to a Debian mirror (DEBIAN_MIRROR, default deb.debian.org).

debian_root_mounted=()

# Makes a minimal Debian 12 root in $1 with debootstrap unless one is there already.
debian_root_make() {
  local root=$1
  if [[ ! -x "$root/usr/bin/apt-get" ]]; then
    debootstrap --variant=minbase bookworm "$root" "${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
  fi
}

# Binds the host's /proc, /sys and /dev into the root so that apt and programs run there; debian_root_unmount
# undoes it (the callers run it on exit).
debian_root_mount() {
  local root=$1 fs
  for fs in proc sys dev; do
    if ! mountpoint -q "$root/$fs"; then
      mount --bind "/$fs" "$root/$fs"
      debian_root_mounted+=("$root/$fs")
    fi
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

debian_root_unmount() {
  local i
  for ((i = ${#debian_root_mounted[@]} - 1; i >= 0; i--)); do umount "${debian_root_mounted[i]}" || true; done
  debian_root_mounted=()
}

# Runs a command in the root with a clean environment.
in_debian_root() {
  local root=$1
  shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}

# Installs the package file $2 into the root with apt, as a user would, together with any further packages named.
debian_root_install() {
  local root=$1 deb=$2
  shift 2
  cp "$deb" "$root/tmp/"
  in_debian_root "$root" apt-get update -q
  in_debian_root "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" "$@"
}
