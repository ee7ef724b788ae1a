#!/bin/bash
# Checks on a clean Debian 12 that task reminders appear as desktop notifications while VelmoNotes is closed.
# Installs the package into a Debian root and boots it with systemd (systemd-nspawn) as a lingering user whose user
# manager and session bus run a notification daemon (dunst, started on demand) on a virtual display. Then:
#   1. as that user, velmo-reminder-probe (the application's reminders code) schedules a reminder two minutes ahead
#      and exits; the check waits for the Notify call (recorded with dbus-monitor), takes a screenshot and checks
#      that the reminder's unit files are gone after it fired;
#   2. the probe schedules a second reminder about a minute ahead and the container is shut down before it is due;
#      it is booted again after the moment has passed, with the notification daemon at first unable to start (as at
#      a login before the desktop is up), and the reminder must appear once the daemon can start.
# Needs root, debootstrap, systemd-nspawn (package systemd-container) and network access to a Debian mirror; takes
# five to ten minutes (most of it making the root), so it is not part of the test suite.
#
# Usage: check_reminder_fires.sh PACKAGE.deb PROBE [ROOT [OUT]]
#   PROBE: a built velmo-reminder-probe (build/<preset>/src/tools/velmo-reminder-probe).
#   ROOT: the folder of the Debian root (made with debootstrap when missing; default /tmp/velmonotes-reminder-root).
#   OUT: where the logs and screenshots are copied (default /tmp/velmonotes-reminder-check).
set -euo pipefail

deb=$(realpath "$1")
probe=$(realpath "$2")
root=${3:-/tmp/velmonotes-reminder-root}
out=${4:-/tmp/velmonotes-reminder-check}
. "$(dirname "$0")/debian_root.sh"

user=checker
state=/var/lib/velmo-reminder-check # in the root: the results of the last boot

debian_root_make "$root"
trap debian_root_unmount EXIT
debian_root_mount "$root"
debian_root_install "$root" "$deb" systemd systemd-sysv dbus dbus-user-session libpam-systemd \
  procps xvfb dunst x11-apps netpbm fonts-dejavu-core
debian_root_unmount
install -m 755 "$probe" "$root/usr/local/bin/velmo-reminder-probe"

in_debian_root "$root" sh -c "id $user >/dev/null 2>&1 || useradd --create-home --shell /bin/bash $user"
uid=$(in_debian_root "$root" id -u "$user")
home=$root/home/$user
# Lingering: the user manager (with timers.target and the session bus) runs from boot without a login.
install -d "$root/var/lib/systemd/linger"
touch "$root/var/lib/systemd/linger/$user"
# The desktop: a virtual display that the user manager passes on to the notification daemon it starts on demand.
install -d -o "$uid" -g "$uid" "$home/.config" "$home/.config/environment.d" "$home/.config/dunst"
echo "DISPLAY=:99" >"$home/.config/environment.d/display.conf"
cat >"$home/.config/dunst/dunstrc" <<'EOF'
[global]
    font = DejaVu Sans 14
    width = 520
    origin = top-right
    offset = 20x20
    format = "<b>%a</b>\n<b>%s</b>\n%b"
[urgency_normal]
    timeout = 0
EOF
chown -R "$uid:$uid" "$home/.config"
rm -f "$home/.config/systemd/user/dunst.service" # unmasked, should an earlier check have stopped halfway
cat >"$root/etc/systemd/system/velmo-display.service" <<EOF
[Unit]
Description=Virtual display for the reminder check
Before=user@$uid.service

[Service]
ExecStart=/usr/bin/Xvfb :99 -screen 0 1024x600x24 -nolisten tcp -ac
ExecStartPost=/bin/sh -c 'until [ -S /tmp/.X11-unix/X99 ]; do sleep 0.1; done'

[Install]
WantedBy=multi-user.target
EOF

# What runs at each boot of the container, as root; it ends by powering the container off.
cat >"$root/usr/local/sbin/velmo-reminder-check" <<EOF
#!/bin/bash
set -u
user=$user
uid=$uid
state=$state
EOF
cat >>"$root/usr/local/sbin/velmo-reminder-check" <<'EOF'
mkdir -p "$state"
log=$state/boot-$(cat "$state/boots" 2>/dev/null || echo 0).log
echo $(($(cat "$state/boots" 2>/dev/null || echo 0) + 1)) >"$state/boots"
exec > >(tee -a "$log") 2>&1
say() { echo "[$(date -u +%H:%M:%S)] $*"; }
as_user() {
  runuser -u "$user" -- env -C "/home/$user" XDG_RUNTIME_DIR=/run/user/$uid \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/$uid/bus "$@"
}
units() { ls "/home/$user/.config/systemd/user" "/home/$user/.config/systemd/user/timers.target.wants" 2>/dev/null |
  grep -c velmonotes-reminder-; }
screenshot() { DISPLAY=:99 xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$state/$1"; }
show() { as_user systemctl --user show -P "$1" "velmonotes-reminder-$2.service"; }
# Waits up to $2 seconds for the service of reminder $1 to have finished; prints its state and journal lines and
# succeeds when it ended well.
await_fired() {
  local unit=velmonotes-reminder-$1.service i
  for ((i = 0; i < $2 * 2; i++)); do
    [[ $(show ExecMainExitTimestampMonotonic "$1") -gt 0 && $(show SubState "$1") == dead ]] && break
    sleep 0.5
  done
  say "$unit: $(as_user systemctl --user show -p Result -p ExecMainStatus -p NRestarts -p ExecMainStartTimestamp \
    "$unit" | tr '\n' ' ')"
  journalctl --no-pager -o short-precise _SYSTEMD_USER_UNIT=$unit + USER_UNIT=$unit | sed 's/^/    /'
  [[ $(show Result "$1") == success && $(show ExecMainStatus "$1") == 0 ]]
}
finish() { say "verdict: $1"; echo "$1" >"$state/verdict-$2"; systemctl --no-block poweroff; exit 0; }

say "system: $(systemctl is-system-running)"
say "user manager: $(as_user systemctl --user is-system-running --wait)"

if [[ -f $state/second-id ]]; then
  # Second boot: the reminder became due while the computer was off.
  id=$(cat "$state/second-id")
  say "reminder $id was due at $(date -u -d @"$(cat "$state/second-at")" +%T) UTC;" \
    "container started at $(date -u -d "$(ps -o lstart= -p 1)" +%T) UTC"
  for ((i = 0; i < 120; i++)); do
    [[ $(show SubState "$id") == auto-restart ]] && break
    sleep 0.5
  done
  say "reminder $id while no notification daemon can start: $(show SubState "$id"), result $(show Result "$id")"
  journalctl --no-pager -o short-precise _SYSTEMD_USER_UNIT=velmonotes-reminder-$id.service | sed 's/^/    /'
  say "the notification daemon can start from now on"
  as_user systemctl --user unmask dunst.service
  if await_fired "$id" 60 && [[ $(show NRestarts "$id") -ge 1 ]]; then
    sleep 2
    screenshot after-boot.png
    if [[ $(units) -eq 0 ]]; then finish OK second; fi
    say "unit files left after firing: $(units)"
  fi
  finish FAIL second
fi

# First boot.
install -o "$user" -m 644 /dev/null "$state/notify-monitor.log"
as_user systemd-run --user --unit=velmo-notify-monitor --quiet \
  sh -c "exec dbus-monitor --session \"interface='org.freedesktop.Notifications'\" >$state/notify-monitor.log 2>&1"
sleep 1
title="Water the plants"
say "scheduling: velmo-reminder-probe --data ~/velmo-data --minutes 2 --title '$title'"
started=$(date +%s%N)
as_user velmo-reminder-probe --data "/home/$user/velmo-data" --minutes 2 --title "$title" | tee "$state/probe-1.txt"
probe_status=${PIPESTATUS[0]}
say "probe exited with $probe_status after $((($(date +%s%N) - started) / 1000000)) ms"
id=$(sed -n 's/^reminder \([0-9]*\) .*/\1/p' "$state/probe-1.txt")
[[ $probe_status -eq 0 && -n $id ]] || finish FAIL first
say "processes of $user now (no VelmoNotes or probe):"
ps -u "$user" -o pid=,args= | grep -v -E "ps -u|grep" | sed 's/^/    /'
pgrep -u "$user" -f 'velmo-reminder-probe|VelmoNotes' && finish FAIL first
say "systemctl --user list-timers:"
as_user systemctl --user list-timers --all --no-pager | sed 's/^/    /'
for f in timer service; do
  say "unit file velmonotes-reminder-$id.$f:"
  sed 's/^/    /' "/home/$user/.config/systemd/user/velmonotes-reminder-$id.$f"
done
if ! await_fired "$id" 200; then finish FAIL first; fi
sleep 2
screenshot notification.png
say "dbus-monitor:"
sed 's/^/    /' "$state/notify-monitor.log"
grep -q "member=Notify" "$state/notify-monitor.log" && grep -q "\"$title\"" "$state/notify-monitor.log" ||
  finish FAIL first
say "unit files of fired reminder left: $(units)"
[[ $(units) -eq 0 ]] || finish FAIL first

# A reminder due while the computer is off: scheduled about a minute ahead, then the container is shut down.
say "scheduling: velmo-reminder-probe --data ~/velmo-data --minutes 1 --title 'Missed while off'"
as_user velmo-reminder-probe --data "/home/$user/velmo-data" --minutes 1 --title "Missed while off" |
  tee "$state/probe-2.txt"
sed -n 's/^reminder \([0-9]*\) .*/\1/p' "$state/probe-2.txt" >"$state/second-id"
# At the next start the notification daemon cannot be started at first, as at a login before the desktop is up.
as_user systemctl --user mask dunst.service
date -d "$(sed -n 's/.* at \([^ ]*\) local.*/\1/p' "$state/probe-2.txt")" +%s >"$state/second-at"
as_user systemctl --user list-timers --all --no-pager | sed 's/^/    /'
finish OK first
EOF
chmod 755 "$root/usr/local/sbin/velmo-reminder-check"
cat >"$root/etc/systemd/system/velmo-reminder-check.service" <<EOF
[Unit]
Description=Reminder check
Wants=user@$uid.service velmo-display.service
After=user@$uid.service velmo-display.service

[Service]
Type=oneshot
ExecStart=/usr/local/sbin/velmo-reminder-check
StandardOutput=journal+console

[Install]
WantedBy=multi-user.target
EOF
in_debian_root "$root" systemctl enable velmo-display.service velmo-reminder-check.service
rm -rf "$root$state"

boot() {
  echo "== boot $1 at $(date -u +%T) UTC"
  timeout 600 systemd-nspawn --quiet -D "$root" -b --register=no --keep-unit -M velmo-reminder-check \
    --console=pipe </dev/null >"$out/console-$1.log" 2>&1 || true
  echo "== container stopped at $(date -u +%T) UTC"
  cat "$root$state/boot-$(($1 - 1)).log" 2>/dev/null || echo "(no log of the check from boot $1)"
}
rm -rf "$out"
mkdir -p "$out"
boot 1
if [[ $(cat "$root$state/verdict-first" 2>/dev/null) == OK ]]; then
  due=$(cat "$root$state/second-at")
  wait=$((due - $(date +%s) + 10))
  echo "== container off while reminder $(cat "$root$state/second-id") is due; waiting ${wait} s"
  ((wait > 0)) && sleep "$wait"
  boot 2
fi
cp -r "$root$state/." "$out/"
if [[ $(cat "$out/verdict-first" 2>/dev/null) == OK && $(cat "$out/verdict-second" 2>/dev/null) == OK ]]; then
  echo "reminder check: OK (logs and screenshots in $out)"
else
  echo "reminder check: FAIL (logs in $out)"
  exit 1
fi
