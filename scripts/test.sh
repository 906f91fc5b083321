#!/usr/bin/env bash
# Set-up, the sanitizer build (ASan + UBSan), every test suite, then the
# install check (scripts/install-check.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build-test}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
BUILD_TYPE=Debug "$root/scripts/build.sh" -DVISTRA_SANITIZE=ON -DVISTRA_TESTS=ON
# Window tests need a display: one Xvfb for the whole run (headless suites
# unset DISPLAY themselves).
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$BUILD_DIR" -j2 --output-on-failure --timeout 300
# The installed product as a host developer gets it (its own Release build).
"$root/scripts/install-check.sh"
