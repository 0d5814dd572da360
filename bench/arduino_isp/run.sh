#!/usr/bin/env bash
# Writes and verifies 32 KiB of random words on an ATmega328P through the simulated Arduino running
# ArduinoISP (arduino-isp-sim: simavr, Debian's sketch, our chip model; simulated time kept to the wall
# clock), once with zembrix-cli and once with avrdude -c stk500v1, in the same run, and prints the time and
# the bytes each way on the wire for both.
#   bench/arduino_isp/run.sh BUILD_BIN_DIR [KIB]
set -euo pipefail
bin=$(realpath "$1")
kib=${2:-32}
work=$(mktemp -d "${TMPDIR:-/tmp}/zembrix-arduino-bench-XXXXXX")
trap 'kill "$sim" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
head -c $((kib * 1024)) /dev/urandom >fw.bin
"$bin/zembrix-cli" convert fw.bin fw.hex --size $((kib * 1024))
# A board with a capacitor on RESET: avrdude does not wait for the start that a reset on opening brings.
"$bin/arduino-isp-sim" --link "$work/uno" --target ATmega328P --count counts.txt --no-reset-on-open >sim.out 2>&1 &
sim=$!
until grep -q '^ready' sim.out 2>/dev/null; do sleep 0.05; done

run() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$@" >"$name.out" 2>&1 || { echo "$name failed:" >&2; cat "$name.out" >&2; exit 1; }
  end=$(date +%s.%N)
  sleep 0.2  # the simulated board notes the closed port
  printf '%-8s %6.1f s  %s\n' "$name" "$(echo "$end - $start" | bc)" "$(tail -1 counts.txt)"
}
run zembrix "$bin/zembrix-cli" write --device ATmega328P_ICP --areas FLASH --code fw.hex --quiet \
  --adapter arduino-isp --port "$work/uno"
run avrdude avrdude -q -q -c stk500v1 -p m328p -P "$work/uno" -b 19200 -U flash:w:fw.hex:i
