#!/usr/bin/env bash
# with_test_keyring.sh COMMAND...: runs COMMAND against a real desktop keyring. Meant to run inside
# dbus-run-session: starts gnome-keyring-daemon (Secret Service only) on that private session bus, in a
# throw-away home whose login keyring it creates and unlocks with a test password, and stops it afterwards.
set -euo pipefail

home="$(mktemp -d)"
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

started=$(date +%s%N)
# --unlock reads the password from standard input and creates the login keyring with it.
printf 'velmo-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>"$home/daemon.log" &
daemon=$!

has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 100); do
  has_owner && break
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
if ! has_owner; then
  echo "gnome-keyring-daemon did not come up:" >&2
  cat "$home/daemon.log" >&2
  exit 1
fi
echo "keyring daemon ready in $((($(date +%s%N) - started) / 1000000)) ms"

"$@"
