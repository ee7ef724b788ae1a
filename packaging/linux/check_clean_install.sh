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
. "$(dirname "$0")/debian_root.sh"

debian_root_make "$root"
trap debian_root_unmount EXIT
debian_root_mount "$root"
in_root() { in_debian_root "$root" "$@"; }
debian_root_install "$root" "$deb"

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
