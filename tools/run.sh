#!/usr/bin/env bash
# Installs what is missing, builds, and starts Celanto.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
exec "${CELANTO_BUILD_DIR:-$root/build}/app/celanto"
