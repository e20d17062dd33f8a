#!/usr/bin/env bash
# Merges celanto-batch run logs (--log) into totals and the files to redo.
#
#   tools/cluster/summary.sh anonimizzati/log [> da-rifare.txt]
#
# Arguments are log files or folders of them (*.jsonl). A file may appear in
# several lines (a first run, then a re-run with --skip-done): the latest line
# counts, and "skipped" counts as done. Standard output gets the failed files,
# one a line, ready for celanto-batch --files-from; the totals go to standard
# error. Exit status 0 when nothing failed, 1 otherwise. Needs jq.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "uso: $0 LOG|CARTELLA..." >&2
    exit 2
fi
logs=()
for arg in "$@"; do
    if [ -d "$arg" ]; then
        while IFS= read -r -d '' file; do logs+=("$file"); done \
            < <(find "$arg" -maxdepth 1 -name '*.jsonl' -type f -print0 | sort -z)
    else
        logs+=("$arg")
    fi
done
if [ ${#logs[@]} -eq 0 ]; then
    echo "$0: nessun log trovato" >&2
    exit 2
fi

# Lines that are not JSON objects (a log cut short by a full disk) are counted
# and left out. Per file, the latest line by start time (UTC, ISO 8601: text
# order is time order) gives the status; the pages come from the latest line
# that did the work, not from a skip.
merged=$(jq -R -s -c '
    split("\n") | map(select(length > 0) | (fromjson? // "bad"))
    | {bad: map(select(type != "object")) | length,
       files: map(select(type == "object")) | group_by(.file) | map(
           max_by(.started) as $last
           | (map(select(.status != "skipped")) | max_by(.started)) as $work
           | $last + {pages: $work.pages, unread_pages: ($work.unread_pages // []),
                      black_pages: ($work.black_pages // [])})}
' "${logs[@]}")
if [ "$(jq '.bad' <<<"$merged")" -gt 0 ]; then
    echo "$0: righe illeggibili nei log: $(jq '.bad' <<<"$merged")" >&2
fi
latest=$(jq -c '.files' <<<"$merged")

jq -r '
    (map(select(.status == "done" or .status == "skipped")) | length) as $done
    | (map(select(.status == "failed")) | length) as $failed
    | (map(.unread_pages // [] | length) | add // 0) as $unread
    | (map(.black_pages // [] | length) | add // 0) as $black
    | (map(.pages // 0) | add // 0) as $pages
    | "File: \(length), fatti: \($done), non riusciti: \($failed)",
      "Pagine: \($pages), non lette: \($unread), scritte nere: \($black)"
' <<<"$latest" >&2

jq -r '.[] | select(.status == "failed") | .file' <<<"$latest"
jq -e 'all(.status != "failed")' <<<"$latest" >/dev/null
