#!/usr/bin/env bash
# Starts the real window program under a private X server with a file named on its command line and waits
# for the caption that names the file, which the window shows only once the file has loaded. Exits 77
# (skipped) where no X server program is installed.
set -u
zembrix=$1
if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
  echo "Xvfb or xwininfo missing: skipped"
  exit 77
fi

dir=$(mktemp -d)
xvfb=""
app=""
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# A HEX file whose name does not say HEX: the first record decides.
printf ':0400000012345678E8\r\n:00000001FF\r\n' >"$dir/firmware.img"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
DISPLAY=":$(head -n1 "$dir/display")"
export DISPLAY

mkdir -p "$dir/config" "$dir/data"
XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" QT_QPA_PLATFORM=xcb \
  "$zembrix" "$dir/firmware.img" >"$dir/app.log" 2>&1 &
app=$!

want="Zembrix: $dir/firmware.img"
for _ in $(seq 150); do
  if xwininfo -root -tree 2>/dev/null | grep -qF "\"$want\""; then
    echo "caption seen: $want"
    exit 0
  fi
  kill -0 "$app" 2>/dev/null || { echo "zembrix ended early"; cat "$dir/app.log"; exit 1; }
  sleep 0.1
done
echo "no window with the caption \"$want\" within 15 s; windows seen:"
xwininfo -root -tree 2>/dev/null | grep -i zembrix
cat "$dir/app.log"
exit 1
