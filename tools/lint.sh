#!/usr/bin/env bash
# Runs clang-tidy, with the checks in .clang-tidy, over the program's own
# sources (not tests or benchmarks). Needs a configured build folder for its
# compile_commands.json: run tools/setup.sh or tools/test.sh first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CELANTO_BUILD_DIR:-$root/build}"
tidy="$(command -v clang-tidy || command -v clang-tidy-14 || true)"
if [ -z "$tidy" ]; then
    echo "clang-tidy not found: tools/setup.sh installs it" >&2
    exit 2
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "no $build_dir/compile_commands.json: configure the build first" >&2
    exit 2
fi
cd "$root"
# clang prints a count of the warnings it suppressed for every file: noise.
set +e
git ls-files -z 'base/*.cpp' 'app/*.cpp' 'widgets/*.cpp' 'document/*.cpp' 'detection/*.cpp' 'review/*.cpp' 'output/*.cpp' 'tools/*.cpp' |
    xargs -0 -n 1 -P "$(nproc)" "$tidy" -p "$build_dir" --quiet 2>&1 |
    grep -v -E '^[0-9]+ warnings? generated\.$'
statuses=("${PIPESTATUS[@]}")
set -e
if [ "${statuses[1]}" -ne 0 ]; then
    echo "clang-tidy: findings above" >&2
    exit 1
fi
echo "clang-tidy: no findings" >&2
