#!/bin/sh
# The maintainer scripts as dpkg runs them: the package made by CPack from this build, installed,
# reconfigured, removed and purged by tools/package-roundtrip in each of its scenarios (nothing of
# the package's beforehand, the accounts made by an administrator, an override that makes the
# clock helper world-executable, an installation killed right after it made its user), each in a
# throwaway root, so the machine is left as it was.
# usage: maintainer_scripts.sh CPACK_CONFIG ROUNDTRIP
set -eu
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package, even in a throwaway root, needs root"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$1" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
"$2" --all "$work"/dcf77_*.deb
