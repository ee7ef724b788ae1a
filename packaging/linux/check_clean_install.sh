#!/bin/bash
# Installs a VelmoNotes .deb into a clean Debian 12 root with apt, as a user would, and checks that the program
# starts there and that its desktop entry and icons are in place. Needs root, debootstrap and network access to a
# Debian mirror; takes a few minutes, so it is not part of the test suite.
#
# Usage: check_clean_install.sh PACKAGE.deb [ROOT]
#   ROOT: the folder of the Debian root (made with debootstrap when it does not exist yet; default
#   /tmp/velmonotes-bookworm). The root is reused as it is when it exists, so pass a fresh folder for a clean run.
set -euo pipefail

deb=$(realpath "$1")
root=${2:-/tmp/velmonotes-bookworm}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
}
trap cleanup EXIT
for fs in proc sys dev; do
  if ! mountpoint -q "$root/$fs"; then
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
  fi
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

cp "$deb" "$root/tmp/"
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"

status=0
for path in /usr/bin/VelmoNotes /usr/share/applications/velmonotes.desktop \
  /usr/share/icons/hicolor/48x48/apps/velmonotes.png /usr/share/icons/hicolor/256x256/apps/velmonotes.png; do
  [[ -e "$root$path" ]] || {
    echo "missing after install: $path"
    status=1
  }
done
if in_root ldd /usr/bin/VelmoNotes | grep 'not found'; then
  echo "VelmoNotes lacks libraries the package does not depend on"
  status=1
fi

# A start without a display: the program must come up and keep running until it is stopped.
install -d -m 700 "$root/tmp/runtime"
set +e
in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime timeout 10 /usr/bin/VelmoNotes >"$root/tmp/start.log" 2>&1
started=$?
set -e
if [[ $started -ne 124 ]]; then
  echo "VelmoNotes ended by itself with code $started:"
  cat "$root/tmp/start.log"
  status=1
elif [[ ! -d "$root/root/.local/share/VelmoNotes" ]]; then
  echo "VelmoNotes ran but made no data directory"
  status=1
else
  echo "VelmoNotes started and ran until stopped"
fi
[[ $status -eq 0 ]] && echo "clean install of $(basename "$deb") into $root: OK"
exit $status
