#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds Celanto in ./build.
# Idempotent: a second run installs nothing and rebuilds only what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CELANTO_BUILD_DIR:-$root/build}"

"$root/tools/install_packages.sh"

# CELANTO_WERROR=ON (as CI sets it) turns compiler warnings into errors.
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${CELANTO_BUILD_TYPE:-RelWithDebInfo}" \
    -DCELANTO_WERROR="${CELANTO_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
