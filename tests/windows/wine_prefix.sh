#!/usr/bin/env bash
# Prepares (start) or shuts down (stop) the Wine prefix the Windows tests run in. WINEPREFIX names it.
# The prefix uses Wine's display-less graphics driver, so windows can be created with no X server.
set -euo pipefail
wine="$1"
action="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$(readlink -f "$(command -v "$wine")")")/wineserver"
[ -x "$wineserver" ] || wineserver=wineserver
case "$action" in
start)
  started=$(date +%s)
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  # The desktop process started during the first boot keeps the driver it began with: stop everything, so that
  # the tests start with the display-less one.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  echo "Wine prefix $WINEPREFIX ready in $(($(date +%s) - started)) s"
  ;;
stop)
  "$wineserver" -k 2>/dev/null || true
  ;;
*)
  echo "usage: $0 WINE start|stop" >&2
  exit 2
  ;;
esac
