# Sourced by scripts/test and scripts/demo: the local PostgreSQL cluster,
# started when it is not running, and a login role with its own database.
#   local_postgres_start          sets pg_host and pg_port
#   local_postgres_role ROLE PASSWORD DATABASE [fresh]
#                                 the role (made when missing) and its database
#                                 ("fresh": dropped and made anew)

as_postgres() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else sudo -u postgres "$@"; fi; }

local_postgres_start() {
  pg_host=127.0.0.1
  if ! pg_lsclusters -h | grep -q .; then
    local version
    version=$(ls /usr/lib/postgresql | sort -V | tail -1)
    pg_createcluster "$version" main >/dev/null
  fi
  local pg_version pg_cluster pg_status
  read -r pg_version pg_cluster pg_port pg_status _ < <(pg_lsclusters -h | head -1)
  if [ "$pg_status" != "online" ]; then
    pg_ctlcluster "$pg_version" "$pg_cluster" start
  fi
  for _ in $(seq 1 30); do
    pg_isready -q -h "$pg_host" -p "$pg_port" && break
    sleep 1
  done
}

local_postgres_role() {
  local role=$1 password=$2 database=$3 fresh=${4:-}
  as_postgres psql -q -p "$pg_port" -v ON_ERROR_STOP=1 -v role="$role" -v password="$password" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN CREATEDB PASSWORD %L', :'role', :'password')
WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'role') \gexec
SQL
  if [ "$fresh" = fresh ]; then
    as_postgres dropdb -p "$pg_port" --if-exists --force "$database"
  fi
  if ! as_postgres psql -p "$pg_port" -tAc "SELECT 1 FROM pg_database WHERE datname = '$database'" | grep -q 1; then
    as_postgres createdb -p "$pg_port" -O "$role" "$database"
  fi
}
