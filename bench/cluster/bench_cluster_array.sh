#!/usr/bin/env bash
# What a Slurm job array costs: one folder of generated documents anonymised
# by one celanto-batch with two workers, by its two shards as two plain
# processes of one worker each, and by a two-task array of the cluster recipe
# (one processor and one worker a task) on the local single-node cluster.
# Prints the best wall time of each over the rounds, the ratio array/single
# and the ratio array/two processes, which is what Slurm itself adds, and
# the time of an array of two tasks that do nothing, its fixed cost.
#
#   build/bench/cluster/bench_cluster_array [--count N] [--rounds N] [--keep DIR]
#
# The wrapper in the build tree passes --batch (the celanto-batch to run) and
# --generator (bench_quality, whose --generate-only writes the documents).
# The array's time runs from sbatch to the moment squeue no longer lists it:
# queueing, the tasks' start and end, and the slower task included. The three
# runs take turns within a round, so that a load that comes and goes on the
# machine falls on all of them. Each process runs in a session of its own, as
# slurmstepd starts a task: with the kernel's autogroup scheduling a session
# is what gets a share of a busy machine. Wall times compare only on a quiet
# machine; the load average is printed with them. Needs what the cluster test
# needs (root, slurm-wlm, munge, jq); see README.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tools="$here/../../tools/cluster"
count=200
rounds=2
batch=""
generator=""
keep=""
while [ $# -gt 0 ]; do
    case "$1" in
    --count) count="${2:?--count N}"; shift 2 ;;
    --rounds) rounds="${2:?--rounds N}"; shift 2 ;;
    --batch) batch="${2:?--batch PATH}"; shift 2 ;;
    --generator) generator="${2:?--generator PATH}"; shift 2 ;;
    --keep) keep="${2:?--keep DIR}"; shift 2 ;;
    *)
        echo "usage: $0 --batch PATH --generator PATH [--count N] [--rounds N] [--keep DIR]" >&2
        exit 2
        ;;
    esac
done
if [ -z "$batch" ] || [ -z "$generator" ]; then
    echo "$0: --batch and --generator are needed (the build tree's wrapper passes them)" >&2
    exit 2
fi
if ! reason="$("$tools/local-cluster.sh" check)"; then
    echo "$0: no local cluster here: $reason" >&2
    exit 2
fi

# Short, and searchable by all: munge's socket lives under it.
work="$(mktemp -d /tmp/celanto-bench-XXXXXX)"
chmod 0755 "$work"
cluster="$work/cluster"
shard_pids=()
cleanup() {
    local pid
    for pid in "${shard_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    "$tools/local-cluster.sh" stop "$cluster" || true
    if [ -n "$keep" ]; then
        mkdir -p "$keep"
        cp -a "$work/single" "$work/shards" "$work/array" "$keep/" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
# Until squeue no longer lists the array sbatch --parsable named.
wait_for() {
    local job="${1%%;*}"
    while [ -n "$(squeue --noheader --array --jobs="$job" --format=%i 2>/dev/null)" ]; do
        sleep 0.1
    done
}
# Every document's copy, or the run's last messages and failure.
check_run() {
    local run="$1" made
    made=$(find "$work/$run" -name '*_anonimizzato.pdf' | wc -l)
    if [ "$made" -ne "$count" ]; then
        echo "$0: the $run run wrote $made copies of $count; its messages:" >&2
        cat "$work/$run"*.err "$work"/celanto-*.out 2>/dev/null | tail -n 20 >&2
        exit 1
    fi
}

echo "generating $count documents..." >&2
"$generator" --generate-only --set "$work/set" --count "$count" >/dev/null
find "$work/set" -maxdepth 1 -name '*.pdf' -type f | sort >"$work/list.txt"
documents=$(wc -l <"$work/list.txt")
if [ "$documents" -ne "$count" ]; then
    echo "$0: $documents documents generated, $count asked" >&2
    exit 1
fi
# The data folder as the first run leaves it, and the documents in the page
# cache, before anything is timed.
mkdir -p "$work/dati"
"$batch" --data-dir "$work/dati" --analyse-only --quiet --files-from "$work/list.txt" --shard "0/$count" 2>/dev/null
xargs -d '\n' cat <"$work/list.txt" >/dev/null
"$tools/local-cluster.sh" start "$cluster" --cpus 2 --owner $$
export SLURM_CONF="$cluster/slurm.conf"
load_before=$(cut -d ' ' -f 1 /proc/loadavg)

best_single=""
best_shards=""
best_array=""
best_empty=""
for round in $(seq 1 "$rounds"); do
    rm -rf "$work/single" "$work/shards" "$work/array" "$work"/*.jsonl "$work"/*.err
    mkdir -p "$work/single" "$work/shards" "$work/array"

    echo "round $round: one process, --jobs 2..." >&2
    start=$(now)
    setsid -w "$batch" --data-dir "$work/dati" --quiet --files-from "$work/list.txt" -o "$work/single" --jobs 2 \
        --log "$work/single.jsonl" 2>"$work/single.err" || true
    best_single=$(least "$best_single" "$(elapsed "$start" "$(now)")")
    check_run single

    # The array's work without Slurm.
    echo "round $round: two processes, --shard K/2 --jobs 1 each..." >&2
    start=$(now)
    for shard in 0 1; do
        setsid -w "$batch" --data-dir "$work/dati" --quiet --files-from "$work/list.txt" --shard "$shard/2" \
            -o "$work/shards" --jobs 1 2>"$work/shards-$shard.err" &
        shard_pids+=($!)
    done
    for pid in "${shard_pids[@]}"; do
        wait "$pid" || true
    done
    shard_pids=()
    best_shards=$(least "$best_shards" "$(elapsed "$start" "$(now)")")
    check_run shards

    echo "round $round: array of 2 tasks, --cpus-per-task=1..." >&2
    start=$(now)
    wait_for "$(CELANTO_BATCH="$batch" sbatch --parsable --array=0-1 --cpus-per-task=1 --chdir="$work" \
        "$tools/celanto-array.sbatch" "$work/list.txt" "$work/array" --data-dir "$work/dati" --quiet)"
    best_array=$(least "$best_array" "$(elapsed "$start" "$(now)")")
    check_run array

    # What an array costs by itself, measured the same way.
    start=$(now)
    wait_for "$(sbatch --parsable --array=0-1 --cpus-per-task=1 --chdir="$work" --output=/dev/null --wrap=true)"
    best_empty=$(least "$best_empty" "$(elapsed "$start" "$(now)")")
done

pages=$(jq -s 'map(.pages) | add' "$work/single.jsonl")
echo "the array's run logs:" >&2
"$tools/summary.sh" "$work/array/log" >/dev/null

printf 'documents: %d (%d pages), best of %d rounds\n' "$count" "$pages" "$rounds"
printf 'load average: %s before, %s after, on %d processors\n' "$load_before" \
    "$(cut -d ' ' -f 1 /proc/loadavg)" "$(nproc)"
printf 'one process, --jobs 2:            %7s s\n' "$best_single"
printf 'two processes, --jobs 1 each:     %7s s\n' "$best_shards"
printf 'array of 2 tasks, --jobs 1 each:  %7s s\n' "$best_array"
printf 'array of 2 tasks that do nothing: %7s s\n' "$best_empty"
awk -v a="$best_array" -v s="$best_single" \
    'BEGIN { printf "ratio array/single: %.3f (target: at most 1.10)\n", a / s }'
awk -v a="$best_array" -v s="$best_shards" \
    'BEGIN { printf "ratio array/two processes (what Slurm adds): %.3f\n", a / s }'
