#!/usr/bin/env bash
# A throw-away PostgreSQL server for the service's tests and benchmarks.
#   pg_test_cluster.sh start STATE_DIR [WATCH_PID]   writes the connection string to STATE_DIR/conninfo
#   pg_test_cluster.sh stop STATE_DIR
# The server lives in a fresh folder under ${TMPDIR:-/tmp} (/tmp for root), listens only on a Unix socket in that folder, and runs
# as "nobody" when started by root (PostgreSQL refuses to run as root). A watchdog stops it and removes the folder
# once WATCH_PID (default: the caller, such as ctest) has ended, so an interrupted run leaves no server behind.
# VELMO_PG_DURABLE=1 keeps PostgreSQL's default durability (for benchmarks); otherwise the server skips fsync.
set -euo pipefail

server_bindir() {
  if [ -n "${VELMO_PG_BINDIR:-}" ]; then
    echo "$VELMO_PG_BINDIR"
    return
  fi
  for v in 15 16 17; do
    if [ -x "/usr/lib/postgresql/$v/bin/initdb" ]; then
      echo "/usr/lib/postgresql/$v/bin"
      return
    fi
  done
  if command -v initdb >/dev/null; then
    dirname "$(command -v initdb)"
    return
  fi
  echo "pg_test_cluster: no PostgreSQL server programs found (Debian package postgresql-15)" >&2
  exit 1
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  local dir="$1"
  [ -d "$dir" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    local pid
    pid="$(head -n 1 "$dir/data/postmaster.pid")"
    kill -QUIT "$pid" 2>/dev/null || true # immediate shutdown: the folder is thrown away anyway
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

fail() {
  echo "pg_test_cluster: $1" >&2
  [ -f "$2" ] && cat "$2" >&2
  stop_cluster "$dir"
  exit 1
}

command="${1:-}"
case "$command" in
start)
  state="$2"
  watch="${3:-$PPID}"
  mkdir -p "$state"
  if [ -f "$state/cluster" ]; then stop_cluster "$(cat "$state/cluster")"; fi # left by an interrupted run
  rm -f "$state/cluster" "$state/conninfo"
  bin="$(server_bindir)"
  base="${TMPDIR:-/tmp}"
  [ "$(id -u)" -eq 0 ] && base=/tmp # "nobody" must reach the folder, and the socket path must stay short
  dir="$(mktemp -d "$base/velmo-pg-XXXXXX")"
  echo "$dir" >"$state/cluster"
  [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U velmo --auth=trust --no-sync -E UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || fail "initdb failed" "$dir/initdb.log"
  settings="-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=200"
  if [ "${VELMO_PG_DURABLE:-0}" != 1 ]; then
    settings="$settings -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$settings" start \
    </dev/null >"$dir/pg_ctl.log" 2>&1 || fail "the server did not start" "$dir/server.log"
  setsid bash -c 'while kill -0 "$1" 2>/dev/null && [ -d "$2" ]; do sleep 1; done; exec bash "$0" stop-folder "$2"' \
    "$0" "$watch" "$dir" </dev/null >/dev/null 2>&1 &
  echo "host=$dir port=5432 user=velmo" >"$state/conninfo.new"
  mv "$state/conninfo.new" "$state/conninfo"
  ;;
stop)
  state="$2"
  if [ -f "$state/cluster" ]; then stop_cluster "$(cat "$state/cluster")"; fi
  rm -f "$state/cluster" "$state/conninfo"
  ;;
stop-folder)
  stop_cluster "$2"
  ;;
*)
  echo "usage: pg_test_cluster.sh start STATE_DIR [WATCH_PID] | stop STATE_DIR" >&2
  exit 2
  ;;
esac
