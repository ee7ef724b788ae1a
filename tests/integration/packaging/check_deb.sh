#!/bin/bash
# Builds the Debian package from the project's CPack configuration and checks what it holds.
# Usage: check_deb.sh BUILD_DIR WORK_DIR
# The files come from `cmake --install` of the package's component (which builds nothing), so the check needs only
# the program and its library to be built, not the whole tree that `cpack`'s own install step would rebuild first.
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work/stage"

DESTDIR="$work/stage" cmake --install "$build" --component velmonotes --prefix /usr --strip >"$work/install.log"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" \
  -D CPACK_INSTALL_CMAKE_PROJECTS= \
  -D "CPACK_INSTALLED_DIRECTORIES=$work/stage;." >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/velmonotes_*.deb)
echo "built $deb"
listing=$(dpkg-deb -c "$deb")
status=0
for path in ./usr/bin/VelmoNotes ./usr/lib/velmonotes/libapp.so \
  ./usr/share/applications/velmonotes.desktop ./usr/share/icons/hicolor/256x256/apps/velmonotes.png \
  ./usr/share/icons/hicolor/48x48/apps/velmonotes.png; do
  if ! grep -q " ${path}\$" <<<"$listing"; then
    echo "missing in the package: $path"
    status=1
  fi
done
# The program must find its library where the package puts it.
extract="$work/extract"
dpkg-deb -x "$deb" "$extract"
runpath=$(readelf -d "$extract/usr/bin/VelmoNotes" | grep -E 'RUNPATH|RPATH' || true)
if ! grep -q 'ORIGIN/../lib/velmonotes' <<<"$runpath"; then
  echo "VelmoNotes does not look for its library in the package's folder: $runpath"
  status=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsodium23 libsqlite3-0 qt6-qpa-plugins; do
  if ! grep -q "$library" <<<"$depends"; then
    echo "Depends lacks $library: $depends"
    status=1
  fi
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$extract/usr/share/applications/velmonotes.desktop" || status=1
fi
exit $status
