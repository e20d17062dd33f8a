#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds Celanto in ./build.
# Idempotent: a second run installs nothing and rebuilds only what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CELANTO_BUILD_DIR:-$root/build}"

mapfile -t wanted < <(grep -v '^\s*#' "$root/tools/debian-packages.txt" | sed '/^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}" >&2
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# CELANTO_WERROR=ON (as CI sets it) turns compiler warnings into errors.
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${CELANTO_BUILD_TYPE:-RelWithDebInfo}" \
    -DCELANTO_WERROR="${CELANTO_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
