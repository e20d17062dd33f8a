#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "${CELANTO_BUILD_DIR:-$root/build}"
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
