# Throwaway PostgreSQL clusters for the tests, the benchmarks and the demo.
# Source this file, then call pg_cluster_start NAME [tls] [stat]; it prints
# nothing on success and exports:
#   TARNEL_<NAME>_PORT, TARNEL_<NAME>_DIR, TARNEL_<NAME>_SOCKET
# plus TARNEL_PG_BIN, TARNEL_PG_USER and TARNEL_PG_PASSWORD (one superuser
# with a password on every cluster). pg_bouncer_start NAME [MODE] starts a
# connection pooler (PgBouncer, password authentication) in front of cluster
# NAME: in session mode (the default) it exports TARNEL_PGBOUNCER_PORT; with
# MODE "transaction" it hands each transaction to any server connection of
# its pool, lets the superuser into its admin console (database "pgbouncer",
# where RECONNECT makes it open fresh server connections) and exports
# TARNEL_PGBOUNCER_TX_PORT.
# pg_cluster_stop_all removes them all.
# The server refuses to run as root, so as root it runs as `postgres`.

TARNEL_PG_BIN=${TARNEL_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
TARNEL_PG_USER=${TARNEL_PG_USER:-tarnel_admin}
TARNEL_PG_PASSWORD=${TARNEL_PG_PASSWORD:-$(head -c 18 /dev/urandom | base64 | tr -d '/+=')}
export TARNEL_PG_BIN TARNEL_PG_USER TARNEL_PG_PASSWORD
_tarnel_clusters=()
_tarnel_bouncers=()

_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

_pg_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

pg_cluster_start() {
  local name=$1 tls=${2:-notls} stat=${3:-nostat}
  local dir port
  dir=$(mktemp -d /tmp/tarnel-pg-"$name".XXXXXX)
  port=$(_pg_free_port)
  chmod 755 "$dir"
  mkdir -p "$dir/data" "$dir/socket"
  printf '%s\n' "$TARNEL_PG_PASSWORD" > "$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$dir"
  _pg_as_owner "$TARNEL_PG_BIN/initdb" -D "$dir/data" -U "$TARNEL_PG_USER" --pwfile="$dir/pwfile" \
    -A scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log"; return 1; }
  rm -f "$dir/pwfile"
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "port = $port"
    echo "unix_socket_directories = '$dir/socket'"
    echo "max_connections = 200"
    echo "fsync = off"
    echo "synchronous_commit = off"
    echo "full_page_writes = off"
    echo "log_min_messages = warning"
  } >> "$dir/data/postgresql.conf"
  if [ "$stat" = stat ]; then
    echo "shared_preload_libraries = 'pg_stat_statements'" >> "$dir/data/postgresql.conf"
    echo "pg_stat_statements.track = all" >> "$dir/data/postgresql.conf"
  fi
  if [ "$tls" = tls ]; then
    openssl req -new -x509 -days 2 -nodes -subj "/CN=localhost" \
      -keyout "$dir/data/server.key" -out "$dir/data/server.crt" >/dev/null 2>&1
    chmod 600 "$dir/data/server.key"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir/data/server.key" "$dir/data/server.crt"
    echo "ssl = on" >> "$dir/data/postgresql.conf"
  fi
  _pg_as_owner "$TARNEL_PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null \
    || { cat "$dir/server.log"; return 1; }
  _tarnel_clusters+=("$dir")
  local upper
  upper=$(echo "$name" | tr '[:lower:]' '[:upper:]')
  export "TARNEL_${upper}_PORT=$port" "TARNEL_${upper}_DIR=$dir" "TARNEL_${upper}_SOCKET=$dir/socket"
}

pg_bouncer_start() {
  local name=$1 mode=${2:-session} dir port target bin i
  local upper
  upper=$(echo "$name" | tr '[:lower:]' '[:upper:]')
  target=$(eval echo "\$TARNEL_${upper}_PORT")
  bin=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)
  dir=$(mktemp -d /tmp/tarnel-pgbouncer.XXXXXX)
  port=$(_pg_free_port)
  chmod 755 "$dir"
  printf '"%s" "%s"\n' "$TARNEL_PG_USER" "$TARNEL_PG_PASSWORD" > "$dir/userlist.txt"
  chmod 600 "$dir/userlist.txt"
  {
    echo "[databases]"
    echo "* = host=127.0.0.1 port=$target"
    echo "[pgbouncer]"
    echo "listen_addr = 127.0.0.1"
    echo "listen_port = $port"
    echo "unix_socket_dir ="
    echo "auth_type = scram-sha-256"
    echo "auth_file = $dir/userlist.txt"
    echo "pool_mode = $mode"
    if [ "$mode" = transaction ]; then echo "admin_users = $TARNEL_PG_USER"; fi
    echo "max_client_conn = 400"
    echo "default_pool_size = 100"
    echo "logfile = $dir/pgbouncer.log"
    echo "pidfile = $dir/pgbouncer.pid"
  } > "$dir/pgbouncer.ini"
  [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$dir"
  _pg_as_owner "$bin" -d -q "$dir/pgbouncer.ini" || { cat "$dir/pgbouncer.log" 2>/dev/null; return 1; }
  _tarnel_bouncers+=("$dir")
  for i in $(seq 1 100); do
    if python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" 2>/dev/null; then
      if [ "$mode" = transaction ]; then export TARNEL_PGBOUNCER_TX_PORT=$port; else export TARNEL_PGBOUNCER_PORT=$port; fi
      return 0
    fi
    sleep 0.1
  done
  cat "$dir/pgbouncer.log" 2>/dev/null
  return 1
}

pg_cluster_stop_all() {
  local dir pid
  for dir in "${_tarnel_bouncers[@]}"; do
    pid=$(cat "$dir/pgbouncer.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
  done
  _tarnel_bouncers=()
  for dir in "${_tarnel_clusters[@]}"; do
    _pg_as_owner "$TARNEL_PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
  done
  _tarnel_clusters=()
}
