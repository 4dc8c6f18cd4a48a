# Sourced by scripts/test: a one-node Slurm cluster of its own on this machine
# (munged, slurmctld and slurmd), with its configuration, keys, state and logs
# in a temporary folder and ports of its own, so test runs beside each other
# never meet.
#   local_slurm_start   sets slurm_dir and exports SLURM_CONF; false when it cannot start
#                       (slurm_skip says why)
#   local_slurm_stop    ends the daemons it started and removes the folder

slurm_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

local_slurm_start() {
  slurm_skip=""
  local tool
  for tool in munged slurmctld slurmd sbatch scontrol; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
      slurm_skip="$tool is not installed"
      return 1
    fi
  done
  if [ "$(id -u)" -ne 0 ]; then
    slurm_skip="slurmd runs jobs as their users and needs root"
    return 1
  fi
  slurm_dir=$(mktemp -d /tmp/crprint-slurm.XXXXXX)
  chmod 755 "$slurm_dir"
  mkdir -p "$slurm_dir/munge" "$slurm_dir/state" "$slurm_dir/spool"
  chmod 700 "$slurm_dir/munge"
  dd if=/dev/urandom of="$slurm_dir/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$slurm_dir/munge/munge.key"
  /usr/sbin/munged --key-file="$slurm_dir/munge/munge.key" --socket="$slurm_dir/munge/munge.socket" \
    --pid-file="$slurm_dir/munge/munged.pid" --log-file="$slurm_dir/munge/munged.log" \
    --seed-file="$slurm_dir/munge/munged.seed" --force 2>"$slurm_dir/munge/start.log" || {
    slurm_skip="munged did not start: $(cat "$slurm_dir/munge/start.log")"
    return 1
  }
  local node cpus memory
  node=$(hostname -s)
  cpus=$(nproc)
  memory=$(awk '/MemTotal/ { print int($2 / 1024 / 2) }' /proc/meminfo)
  cat > "$slurm_dir/slurm.conf" <<CONF
ClusterName=crprint$(basename "$slurm_dir" | tr -dc 'a-z0-9' | tail -c 6)
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(slurm_free_port)
SlurmdPort=$(slurm_free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
JobRequeue=1
KillWait=5
MinJobAge=600
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=batch Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$slurm_dir/slurm.conf"
  /usr/sbin/slurmctld -i -f "$SLURM_CONF" 2>>"$slurm_dir/start.log" || true
  /usr/sbin/slurmd -f "$SLURM_CONF" -N "$node" 2>>"$slurm_dir/start.log" || true
  local _
  for _ in $(seq 1 30); do
    if sinfo -h -o '%T' 2>/dev/null | grep -qE '^idle'; then
      return 0
    fi
    sleep 1
  done
  slurm_skip="the cluster did not come up: $(tail -n 5 "$slurm_dir/slurmctld.log" "$slurm_dir/slurmd.log" "$slurm_dir/start.log" 2>/dev/null | tr '\n' ' ')"
  local_slurm_stop
  return 1
}

local_slurm_stop() {
  [ -n "${slurm_dir:-}" ] && [ -d "$slurm_dir" ] || return 0
  local pidfile
  for pidfile in "$slurm_dir/slurmd.pid" "$slurm_dir/slurmctld.pid" "$slurm_dir/munge/munged.pid"; do
    if [ -s "$pidfile" ]; then
      kill "$(cat "$pidfile")" 2>/dev/null || true
    fi
  done
  sleep 1
  for pidfile in "$slurm_dir/slurmd.pid" "$slurm_dir/slurmctld.pid" "$slurm_dir/munge/munged.pid"; do
    if [ -s "$pidfile" ]; then
      kill -9 "$(cat "$pidfile")" 2>/dev/null || true
    fi
  done
  rm -rf "$slurm_dir"
  unset SLURM_CONF
}
