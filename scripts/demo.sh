#!/usr/bin/env bash
# Set-up, the product build, and the demo host running the module.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DVISTRA_TESTS=OFF
out="$BUILD_DIR/out"
"$out/vistra-host" lifecycle
# The plugin shows the bundled page in a browser control and reports its title.
"$out/vistra-host" page "$out/html/html/welcome.html"
"$out/vistra-host" roundtrip 5
echo "logs: $(find "$out/logs" -name '*.log' 2>/dev/null | tr '\n' ' ')"
