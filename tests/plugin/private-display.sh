#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb picks a free display
# number), so tests that read the screen or send input never meet another
# test's windows or pointer.
set -uo pipefail
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
for _ in $(seq 100); do
  [ -s "$folder/display" ] && break
  sleep 0.05
done
if [ ! -s "$folder/display" ]; then
  echo "private-display.sh: Xvfb did not start" >&2
  cat "$folder/log" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$(head -n1 "$folder/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
