#!/usr/bin/env bash
# Builds Celanto's Debian package in one go: installs what is missing, builds
# the installed programs in Release in build-package/ (the test suite is not
# built), and writes build-package/packages/celanto_{version}_{arch}.deb.
# Can be run again at any time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CELANTO_PACKAGE_BUILD_DIR:-$root/build-package}"
"$root/tools/install_packages.sh"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" \
    --target celanto_installed celanto-batch_installed celanto_packaging_files
rm -f "$build_dir"/packages/*.deb
(cd "$build_dir" && cpack -G DEB)
ls "$build_dir"/packages/*.deb
