#!/usr/bin/env bash
# Set-up, the product build, and the demo: the host opens a web window on
# the bundled welcome page, prints its title and saves what the window shows
# as a PNG. Without a display it runs on a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DVISTRA_TESTS=OFF
out="$BUILD_DIR/out"
png="$BUILD_DIR/welcome.png"
run=("$out/vistra-host" window "$out/html/html/welcome.html" --png "$png" --size 1024x700)
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
"${run[@]}"
echo "picture of the web window: $png"
