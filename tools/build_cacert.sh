#!/usr/bin/env bash
# Builds certs/cacert.pem, the fallback bundle of trusted root certificates,
# from the certificates Debian's ca-certificates package ships (its Mozilla
# set), leaving out anything added locally to the system's store.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$root/certs/cacert.pem"
version="$(dpkg-query -W -f='${Version}' ca-certificates)"
mapfile -t certs < <(dpkg -L ca-certificates | grep -E '^/usr/share/ca-certificates/mozilla/.+\.crt$' | LC_ALL=C sort)
if ((${#certs[@]} == 0)); then
    echo "ca-certificates ships no certificates here" >&2
    exit 1
fi
tmp="$(mktemp "$target.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
{
    echo "# Trusted root certificates from Debian's ca-certificates $version (Mozilla set)."
    echo "# Built by tools/build_cacert.sh; see certs/README.md."
    for cert in "${certs[@]}"; do
        echo
        echo "# $(basename "$cert" .crt)"
        cat "$cert"
    done
} >"$tmp"
mv "$tmp" "$target"
trap - EXIT
echo "certs/cacert.pem: ${#certs[@]} certificates from ca-certificates $version" >&2
sha256sum "$target" | cut -d' ' -f1
