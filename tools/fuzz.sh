#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, address and undefined-behaviour
# sanitizers) and runs each in turn for a bounded time, one process, on a
# scratch copy of its seed corpus. Prints, per target, the inputs run, the
# coverage libFuzzer reached and whether anything was found. An input that
# made a target crash, leak, run out of memory or hang is copied to
# fuzz/regressions/<target>/, where the test suite replays it once it is
# committed; the script then exits with 1.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]      (default: 60 s, every target)
#
# CELANTO_FUZZ_BUILD_DIR   the build folder (default: build-fuzz)
# CELANTO_FUZZ_OPTIONS     further libFuzzer options, e.g. -detect_leaks=0
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CELANTO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: tools/fuzz.sh [SECONDS] [TARGET...]" >&2
    exit 2
fi
shift $(($# > 0 ? 1 : 0))
read -r -a extra_options <<<"${CELANTO_FUZZ_OPTIONS:-}"

if (($#)); then
    targets=("$@")
else
    # The list the build uses: fuzz/fuzz_targets.cmake.
    mapfile -t targets < <(sed -n '/^set(CELANTO_FUZZ_TARGETS/,/)/p' "$root/fuzz/fuzz_targets.cmake" |
        sed -e 's/set(CELANTO_FUZZ_TARGETS//' -e 's/)//' | tr -s ' \t' '\n' | sed '/^$/d')
fi

cmake -S "$root" -B "$build_dir" -DCELANTO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC:-clang-14}" -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" >/dev/null
cmake --build "$build_dir" --target celanto_fuzz --parallel "$(nproc)"

# A recoverable undefined-behaviour report would otherwise scroll by unseen.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

found_any=0
for target in "${targets[@]}"; do
    program="$build_dir/fuzz/fuzz_$target"
    seeds="$root/fuzz/corpus/$target"
    if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
        echo "$target: no such fuzz target" >&2
        exit 2
    fi
    work="$build_dir/fuzz-run/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
    # New inputs go to the scratch copy; the kept regressions are run first.
    cp -R "$seeds/." "$work/corpus/"
    if [ -d "$root/fuzz/regressions/$target" ]; then
        cp -R "$root/fuzz/regressions/$target/." "$work/corpus/"
    fi
    log="$work/fuzz.log"
    set +e
    TMPDIR="$work/tmp" "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${extra_options[@]}" "$work/corpus" >"$log" 2>&1
    status=$?
    set -e

    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    coverage="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)"
    mapfile -t findings < <(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | sort)
    if ((${#findings[@]} == 0 && status == 0)); then
        echo "$target: ${runs:-?} runs in ${seconds} s, ${coverage:-no coverage printed}, nothing found"
        continue
    fi
    found_any=1
    mkdir -p "$root/fuzz/regressions/$target"
    kept=()
    for finding in "${findings[@]}"; do
        cp "$finding" "$root/fuzz/regressions/$target/"
        kept+=("fuzz/regressions/$target/$(basename "$finding")")
    done
    echo "$target: ${runs:-?} runs, ${coverage:-no coverage printed}, FOUND (exit $status): ${kept[*]:-no input kept}"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed)|runtime error' "$log" | head -n 5 | sed 's/^/    /'
    echo "    log: $log"
done
exit "$found_any"
