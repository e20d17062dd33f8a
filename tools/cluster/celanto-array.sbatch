#!/bin/bash
# A Slurm job array over one list of PDFs: every task anonymises its shard of
# the list (every N-th file from position K), so the tasks share the list
# without overlap and a task never waits for another.
#
#   sbatch --array=0-9 tools/cluster/celanto-array.sbatch elenco.txt anonimizzati [OPTION...]
#
# LIST holds one PDF path a line, as every node sees it (a shared file
# system); OUTPUT is the folder for the copies and their reports, mirroring the
# inputs' folders. Further options go to celanto-batch as they are (e.g.
# --data-dir, --black-unread). Each task appends to its own run log,
# OUTPUT/log/shard-K-of-N.jsonl; tools/cluster/summary.sh OUTPUT/log merges
# them. Submitting the same array again redoes only what is missing
# (--skip-done): a killed task, a node that failed, a changed input.
#
# The array's indices must be contiguous (0-9, 1-10), without a step.
# --cpus-per-task sets the analysis threads; each Tesseract uses one thread,
# so a task keeps to the processors it was given. CELANTO_BATCH names the
# program when it is not celanto-batch on PATH.
#SBATCH --job-name=celanto
#SBATCH --cpus-per-task=2
#SBATCH --output=celanto-%A_%a.out
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "uso: sbatch --array=0-N $0 LIST OUTPUT [OPZIONI...]" >&2
    exit 2
fi
list="$1"
output="$2"
shift 2

: "${SLURM_ARRAY_TASK_ID:?da avviare come job array: sbatch --array=0-N}"
: "${SLURM_ARRAY_TASK_COUNT:?da avviare come job array: sbatch --array=0-N}"
shard=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
shards="$SLURM_ARRAY_TASK_COUNT"
if [ "$shard" -lt 0 ] || [ "$shard" -ge "$shards" ]; then
    echo "celanto-array: indici dell'array non contigui (compito $SLURM_ARRAY_TASK_ID di $shards)" >&2
    exit 2
fi

# One Tesseract thread per page being read: --jobs of them run at once.
export OMP_THREAD_LIMIT=1
jobs="${SLURM_CPUS_PER_TASK:-1}"

mkdir -p "$output/log"
exec "${CELANTO_BATCH:-celanto-batch}" --files-from "$list" --shard "$shard/$shards" --skip-done \
    --jobs "$jobs" -o "$output" --log "$output/log/shard-$shard-of-$shards.jsonl" "$@"
