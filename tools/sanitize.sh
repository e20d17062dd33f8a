#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs all of it, then builds the tests that run analysis, detection and
# picture threads (label "threads") with ThreadSanitizer and runs those. Each
# pass has its own build folder and builds only what it runs; any report fails
# the pass.
#
#   tools/sanitize.sh            both passes
#   tools/sanitize.sh address    only the address and undefined-behaviour pass
#   tools/sanitize.sh thread     only the thread pass
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($#)); then passes=("$@"); else passes=(address thread); fi
jobs="$(nproc)"

"$root/tools/install_packages.sh"
export QT_QPA_PLATFORM=offscreen

# clang, as the fuzzing build: it builds sanitized code about three times as
# fast as gcc does. -O1 with line tables keeps every report's stack readable.
configure() {
    local flags="-O1 -gline-tables-only -DNDEBUG"
    cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELANTO_BENCHMARKS=OFF \
        -DCMAKE_C_COMPILER="${CC:-clang-14}" -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DCELANTO_WERROR="${CELANTO_WERROR:-OFF}" "${@:2}" >/dev/null
}

address_pass() {
    local dir="${CELANTO_ASAN_BUILD_DIR:-$root/build-asan}"
    configure "$dir" -DCELANTO_SANITIZE=ON -DCELANTO_TSAN=OFF
    cmake --build "$dir" --parallel "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
    # The cluster test starts daemons that run the plain build's programs.
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --label-exclude cluster
}

thread_pass() {
    local dir="${CELANTO_TSAN_BUILD_DIR:-$root/build-tsan}"
    configure "$dir" -DCELANTO_SANITIZE=OFF -DCELANTO_TSAN=ON
    local tests
    local select=(--label-regex '^threads$')
    mapfile -t tests < <(ctest --test-dir "$dir" --show-only=json-v1 "${select[@]}" |
        jq -r '.tests[].name')
    cmake --build "$dir" --parallel "$jobs" --target "${tests[@]}"
    # Qt is not built with the sanitizer: how its threads hand over work
    # (QThread::wait, its thread pools) is out of sight, so what Qt itself
    # does in the sanitizer's calls (allocation, condition variables) is not
    # checked; the project's own code is, and every lock is still followed.
    # Children are started by fork (tools/sanitizers/clone_as_fork.cpp) from
    # threaded processes, which the sanitizer ends by default.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=$root/tools/sanitizers/tsan.supp"
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" "${select[@]}"
}

for pass in "${passes[@]}"; do
    case "$pass" in
    address) address_pass ;;
    thread) thread_pass ;;
    *)
        echo "unknown pass: $pass (address or thread)" >&2
        exit 2
        ;;
    esac
done
