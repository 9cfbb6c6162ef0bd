# The demo's server and profile, shared by scripts/run-demo and
# scripts/screenshots. Source it, then:
#   demo_start          starts the demo cluster with the sample database and
#                       writes a fresh profile that holds the saved connection
#   demo_run_app CMD..  runs CMD inside the demo profile
#   demo_stop           stops the cluster and removes the profile
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
source "$root/scripts/pg-cluster.sh"

TARNEL_DEMO_ROLE=tarnel_demo
TARNEL_DEMO_DATABASE=demo_shop
# The saved connection's id; fixed so that the profile is the same every run.
TARNEL_DEMO_CONNECTION_ID=0D3E5A1C-7B42-4C8E-9F61-2A5D8C3B7E10

_demo_psql() {
  local database=$1
  shift
  _pg_as_owner "$TARNEL_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$TARNEL_DEMO_SOCKET" -p "$TARNEL_DEMO_PORT" \
    -d "$database" "$@"
}

demo_start() {
  pg_cluster_start demo notls stat
  # The demo role logs in without a password, on the loopback address only.
  local hba=$TARNEL_DEMO_DIR/data/pg_hba.conf
  { echo "host all $TARNEL_DEMO_ROLE 127.0.0.1/32 trust"; cat "$hba"; } > "$hba.new"
  cat "$hba.new" > "$hba" && rm -f "$hba.new"
  _pg_as_owner "$TARNEL_PG_BIN/pg_ctl" -D "$TARNEL_DEMO_DIR/data" reload >/dev/null

  # The demo role can try every action of the performance monitor, "Install
  # Extension" included: pg_stat_statements is not a trusted extension, so
  # only a superuser may create it, and no narrower right (database owner,
  # CREATE on the database, pg_monitor, pg_signal_backend, EXECUTE on the
  # reset function) lets the install succeed. This gives no local user more
  # than they have: the demo server's own socket already admits every role,
  # the administrator included, without a password.
  _demo_psql postgres -U "$TARNEL_PG_USER" <<SQL
CREATE ROLE $TARNEL_DEMO_ROLE LOGIN SUPERUSER;
CREATE DATABASE $TARNEL_DEMO_DATABASE OWNER $TARNEL_DEMO_ROLE;
SQL
  _demo_psql "$TARNEL_DEMO_DATABASE" -U "$TARNEL_PG_USER" -c "CREATE EXTENSION pg_stat_statements"
  _demo_psql "$TARNEL_DEMO_DATABASE" -U "$TARNEL_DEMO_ROLE" -f - < "$root/scripts/demo-data.sql"

  TARNEL_DEMO_PROFILE=$(mktemp -d /tmp/tarnel-demo-profile.XXXXXX)
  mkdir -p "$TARNEL_DEMO_PROFILE/config/TarnelSQL" "$TARNEL_DEMO_PROFILE/data" "$TARNEL_DEMO_PROFILE/cache"
  _demo_write_settings > "$TARNEL_DEMO_PROFILE/config/TarnelSQL/TarnelSQL.conf"
}

# The preferences file (QSettings, INI) with the saved connection and the
# demo database as its last opened one.
_demo_write_settings() {
  local id=$TARNEL_DEMO_CONNECTION_ID
  local connections cache
  connections="[{\"id\":\"$id\",\"name\":\"Demo\",\"host\":\"127.0.0.1\",\"port\":$TARNEL_DEMO_PORT,"
  connections+="\"username\":\"$TARNEL_DEMO_ROLE\",\"database\":\"$TARNEL_DEMO_DATABASE\",\"sslMode\":\"disable\"}]"
  cache="{\"databases\":{\"$id\":[\"$TARNEL_DEMO_DATABASE\"]},\"lastSelected\":{\"$id\":\"$TARNEL_DEMO_DATABASE\"},"
  cache+="\"visited\":{}}"
  echo "[General]"
  echo "tarnel_saved_connections=\"@ByteArray(${connections//\"/\\\"})\""
  echo "tarnel_saved_connections_db_cache=\"@ByteArray(${cache//\"/\\\"})\""
}

# Runs a command in the demo profile: its own preferences folder, and no
# session bus, so no keychain (yours included) is read or written.
demo_run_app() {
  env XDG_CONFIG_HOME="$TARNEL_DEMO_PROFILE/config" \
      XDG_DATA_HOME="$TARNEL_DEMO_PROFILE/data" \
      XDG_CACHE_HOME="$TARNEL_DEMO_PROFILE/cache" \
      DBUS_SESSION_BUS_ADDRESS="unix:path=$TARNEL_DEMO_PROFILE/no-session-bus" \
      "$@"
}

demo_stop() {
  pg_cluster_stop_all
  [ -n "${TARNEL_DEMO_PROFILE:-}" ] && rm -rf "$TARNEL_DEMO_PROFILE"
  return 0
}
