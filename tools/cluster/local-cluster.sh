#!/usr/bin/env bash
# A single-node Slurm cluster on this machine, for the cluster test and the
# array benchmark: munged with its own key, slurmctld and slurmd, everything
# (configuration, sockets, state, spool, logs, PID files) inside one folder.
#
#   tools/cluster/local-cluster.sh check
#   tools/cluster/local-cluster.sh start DIR [--cpus N] [--owner PID]
#   SLURM_CONF=DIR/slurm.conf sbatch ...
#   tools/cluster/local-cluster.sh stop DIR
#
# check says, on standard output, why no cluster can start here (not root, a
# program missing) and exits 3; it exits 0 when one can. start makes DIR,
# starts the daemons on free ports and waits until the node is idle and a
# first job has run; when anything fails it stops what it started, prints the
# daemons' logs and exits 1. With --owner, a watcher stops the cluster once process PID is gone, so a
# test killed outright (a time-out) leaves no daemon behind. stop cancels the
# jobs, waits for them to end, then ends the daemons by their PID files; it
# may run any number of times.
#
# Needs root (slurmd starts jobs as their user) and the Debian packages
# slurm-wlm and munge. No cgroups, no accounting, no systemd: it runs in a
# container. Jobs run as the submitting user, with the submitter's
# environment.
set -euo pipefail

SELF="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
readonly SELF
readonly PROGRAMS=(munged mungekey slurmctld slurmd sbatch squeue scancel sinfo scontrol)
readonly NODE=localhost
# Bounds on every wait, in tenths of a second.
readonly READY_TENTHS=600
readonly JOBS_END_TENTHS=300
readonly DAEMON_END_TENTHS=100

usage() {
    echo "usage: $0 check | start DIR [--cpus N] [--owner PID] | stop DIR" >&2
    exit 2
}

# Why no cluster can start here, or nothing.
missing_reason() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "not root: slurmd must run as root to start jobs"
        return
    fi
    local program
    local missing=()
    for program in "${PROGRAMS[@]}"; do
        # The daemons live in /usr/sbin, which a user's PATH may leave out.
        command -v "$program" >/dev/null 2>&1 || [ -x "/usr/sbin/$program" ] || missing+=("$program")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "missing programs: ${missing[*]} (Debian packages slurm-wlm and munge)"
    fi
}

# A TCP port on 127.0.0.1 that nobody listens on, below the ephemeral range
# so that no outgoing connection takes it meanwhile, and not in $*.
free_port() {
    local port _
    for _ in $(seq 1 200); do
        port=$((10000 + RANDOM % 20000))
        case " $* " in *" $port "*) continue ;; esac
        # A refused connection means a free port.
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    echo "no free TCP port found" >&2
    return 1
}

# The process whose PID a PID file holds, if it is still the program named:
# a stale file's number may belong to another process by now.
live_pid() {
    local file="$1" program="$2" pid
    [ -s "$file" ] || return 1
    pid="$(tr -dc '0-9' <"$file")"
    [ -n "$pid" ] && [ -r "/proc/$pid/comm" ] || return 1
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$program" ] || return 1
    echo "$pid"
}

# Ends the program of a PID file: TERM, then KILL once the bound is reached.
end_daemon() {
    local file="$1" program="$2" pid tenths=0
    pid="$(live_pid "$file" "$program")" || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    while [ -d "/proc/$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$program" ]; do
        if [ "$tenths" -ge "$DAEMON_END_TENTHS" ]; then
            echo "$program ($pid) did not stop: killed" >&2
            kill -KILL "$pid" 2>/dev/null || true
            sleep 0.2
            break
        fi
        sleep 0.1
        tenths=$((tenths + 1))
    done
}

show_logs() {
    local dir="$1" log
    for log in "$dir"/log/*.log; do
        [ -f "$log" ] || continue
        echo "---- $log (last lines)" >&2
        tail -n 30 "$log" >&2
    done
}

write_config() {
    local dir="$1" cpus="$2" controller_port="$3" node_port="$4"
    cat >"$dir/slurm.conf" <<EOF
# Written by local-cluster.sh: one node on this machine, for tests.
ClusterName=celanto-local
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
# A container: no cgroups, no accounting, no energy or profile gathering.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
MailProg=/bin/true
# Every processor on its own, so that tasks of one CPU each share the node.
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
# A job submitted is placed at once, not up to 3 s later as on a busy cluster.
SchedulerParameters=batch_sched_delay=0
ReturnToService=2
# The node is what this file says, whatever the hardware counts.
SlurmdParameters=config_overrides
KillWait=5
NodeName=$NODE NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=$NODE Default=YES MaxTime=INFINITE State=UP
EOF
}

node_state() {
    sinfo --noheader --nodes="$NODE" --format=%T 2>/dev/null | head -n 1
}

start() {
    local dir="$1"
    shift
    local cpus=2 owner=""
    while [ $# -gt 0 ]; do
        case "$1" in
        --cpus) cpus="${2:?--cpus N}"; shift 2 ;;
        --owner) owner="${2:?--owner PID}"; shift 2 ;;
        *) usage ;;
        esac
    done
    local reason
    reason="$(missing_reason)"
    if [ -n "$reason" ]; then
        echo "$0: $reason" >&2
        exit 3
    fi
    PATH="$PATH:/usr/sbin:/sbin"
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    if [ -e "$dir/slurm.conf" ]; then
        echo "$0: $dir already holds a cluster: stop it first" >&2
        exit 1
    fi
    # A Unix socket's path has at most 107 bytes.
    if [ ${#dir} -gt 80 ]; then
        echo "$0: folder path too long for munge's socket: $dir" >&2
        exit 1
    fi
    # munged wants every folder on its socket's path searchable by all, and
    # its key readable by its user alone.
    chmod 0755 "$dir"
    local above="$dir"
    while above="$(dirname "$above")" && [ "$above" != / ]; do
        if [ "$(( 0$(stat -c %a "$above") & 01 ))" -eq 0 ]; then
            echo "$0: munged needs $above searchable by all (chmod o+x)" >&2
            exit 1
        fi
    done
    mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" "$dir/run"
    chmod 0755 "$dir/munge"
    : >"$dir/plugstack.conf"
    export SLURM_CONF="$dir/slurm.conf"
    trap 'echo "$0: start failed" >&2; show_logs "$dir"; stop "$dir"' ERR

    mungekey --create --keyfile="$dir/munge/munge.key"
    chmod 0600 "$dir/munge/munge.key"
    munged --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/run/munged.pid" --seed-file="$dir/munge/munged.seed" \
        --log-file="$dir/log/munged.log" </dev/null >>"$dir/log/munged.log" 2>&1

    local controller_port node_port
    controller_port="$(free_port)"
    node_port="$(free_port "$controller_port")"
    write_config "$dir" "$cpus" "$controller_port" "$node_port"
    # Both fork into the background once their port is open.
    slurmctld -f "$SLURM_CONF" </dev/null >>"$dir/log/slurmctld.log" 2>&1
    slurmd -f "$SLURM_CONF" -N "$NODE" </dev/null >>"$dir/log/slurmd.log" 2>&1

    if [ -n "$owner" ]; then
        # Its own session, away from the caller's terminal and pipes.
        # shellcheck disable=SC2016 # expanded by the watcher's shell
        CELANTO_CLUSTER_WATCHER=1 setsid bash -c '
            echo $$ >"$2/run/watcher.pid"
            while kill -0 "$3" 2>/dev/null && [ -e "$2/slurm.conf" ]; do sleep 1; done
            [ -e "$2/slurm.conf" ] && "$1" stop "$2"
            rm -f "$2/run/watcher.pid"' watcher "$SELF" "$dir" "$owner" \
            </dev/null >>"$dir/log/watcher.log" 2>&1 &
    fi

    local tenths=0 state=""
    while :; do
        state="$(node_state)"
        case "$state" in idle) break ;; esac
        if [ "$tenths" -ge "$READY_TENTHS" ]; then
            echo "$0: node not idle after $((READY_TENTHS / 10)) s (state: ${state:-none})" >&2
            false
        fi
        sleep 0.1
        tenths=$((tenths + 1))
    done
    # The controller schedules nothing for its first seconds; a first job
    # that runs shows the whole chain working (munge, credentials, slurmd
    # starting a step) and leaves the scheduler warm for the caller's jobs.
    local probe
    probe="$(sbatch --parsable --job-name=probe --chdir="$dir" --output=/dev/null --wrap=true)"
    probe="${probe%%;*}"
    while [ -n "$(squeue --noheader --jobs="$probe" --format=%i 2>/dev/null)" ]; do
        if [ "$tenths" -ge "$READY_TENTHS" ]; then
            echo "$0: the first job did not run within $((READY_TENTHS / 10)) s" >&2
            false
        fi
        sleep 0.1
        tenths=$((tenths + 1))
    done
    state="$(scontrol --oneliner show job "$probe" | grep -o 'JobState=[A-Z]*' || true)"
    if [ "$state" != JobState=COMPLETED ]; then
        echo "$0: the first job ended as ${state:-unknown}" >&2
        false
    fi
    trap - ERR
}

# Job and step IDs the controller still knows, one a line.
known_jobs() {
    squeue --noheader --format=%A 2>/dev/null || true
}

stop() {
    local dir="$1"
    [ -d "$dir" ] || return 0
    dir="$(cd "$dir" && pwd)"
    export SLURM_CONF="$dir/slurm.conf"
    PATH="$PATH:/usr/sbin:/sbin"
    if [ -z "${CELANTO_CLUSTER_WATCHER:-}" ]; then
        end_daemon "$dir/run/watcher.pid" bash
        rm -f "$dir/run/watcher.pid"
    fi

    # Jobs first: their processes outlive slurmd.
    if live_pid "$dir/run/slurmctld.pid" slurmctld >/dev/null; then
        local jobs tenths=0
        jobs="$(known_jobs)"
        if [ -n "$jobs" ]; then
            # shellcheck disable=SC2086 # one ID a word
            scancel $jobs 2>/dev/null || true
            while [ -n "$(known_jobs)" ] && [ "$tenths" -lt "$JOBS_END_TENTHS" ]; do
                sleep 0.1
                tenths=$((tenths + 1))
            done
        fi
    fi
    # What a job left running when the controller gave up on it.
    if live_pid "$dir/run/slurmd.pid" slurmd >/dev/null; then
        local pid
        for pid in $(scontrol listpids 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1 }'); do
            kill -KILL "$pid" 2>/dev/null || true
        done
    fi
    end_daemon "$dir/run/slurmd.pid" slurmd
    end_daemon "$dir/run/slurmctld.pid" slurmctld
    end_daemon "$dir/run/munged.pid" munged
    # Marks the folder as holding no cluster.
    rm -f "$dir/slurm.conf"
}

[ $# -ge 1 ] || usage
case "$1" in
check)
    [ $# -eq 1 ] || usage
    reason="$(missing_reason)"
    if [ -n "$reason" ]; then
        echo "$reason"
        exit 3
    fi
    ;;
start)
    [ $# -ge 2 ] || usage
    start "${@:2}"
    ;;
stop)
    [ $# -eq 2 ] || usage
    stop "$2"
    ;;
*) usage ;;
esac
