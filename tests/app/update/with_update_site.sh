#!/bin/bash
# Runs a test executable with the update site (update_site.py) on 127.0.0.1;
# its port reaches the test as Z4_UPDATE_SITE_PORT.
# With --signed, the fake setup program is signed under a test root first
# (sign_setup.sh); the site serves the signed copy in its case "signed", and
# the test finds the root and the publisher's thumbprint through
# Z4_TEST_ROOT and Z4_TEST_PUBLISHER_SHA1.
#   with_update_site.sh [--signed UNSIGNED_SETUP] EXE [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
portfile=$(mktemp)
signing=$(mktemp -d)
if [ "${1:-}" = --signed ]; then
  "$here/sign_setup.sh" "$signing" "$2" || { echo "the setup could not be signed"; exit 1; }
  export Z4_SIGNED_SETUP=$signing/signed-setup.exe Z4_TEST_ROOT="Z:$signing/root.der"
  export Z4_TEST_PUBLISHER_SHA1=$(cat "$signing/publisher.sha1")
  shift 2
fi
python3 "$here/update_site.py" "$portfile" &
site=$!
trap 'kill $site 2>/dev/null; wait $site 2>/dev/null; rm -f "$portfile"; rm -rf "$signing"' EXIT
for _ in $(seq 1 100); do [ -s "$portfile" ] && break; sleep 0.1; done
[ -s "$portfile" ] || { echo "the update site did not start"; exit 1; }
export Z4_UPDATE_SITE_PORT=$(cat "$portfile")
export WINEDEBUG=${WINEDEBUG:--all}
"$here/../../../tools/wine-exec" "$@"
