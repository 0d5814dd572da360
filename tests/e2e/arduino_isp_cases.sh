#!/usr/bin/env bash
# End-to-end cases of the Arduino as ISP adapter: Debian's ArduinoISP sketch runs on a simulated Uno
# (arduino-isp-sim: simavr, the sketch built from Debian's Arduino examples, our chip model as its target)
# behind a pseudo-terminal of the case's own; zembrix-cli writes, reads, verifies, erases and sets fuses
# through it, and avrdude (-c stk500v1) reads back what we wrote and writes what we then read back.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

# start_arduino TARGET [ARGS...]: the simulated Arduino with TARGET on its ISP pins, its port at ./uno.
start_arduino() {
  [[ -x $ZEMBRIX_BIN/arduino-isp-sim ]] || exit 77
  "$ZEMBRIX_BIN/arduino-isp-sim" --link "$PWD/uno" --target "$@" >uno.out 2>&1 &
  uno_pid=$!
  # shellcheck disable=SC2064 # the process and the directories are fixed now
  trap "kill $uno_pid 2>/dev/null; wait $uno_pid 2>/dev/null; cd /; rm -rf '$PWD' '$meta'" EXIT
  local tries=0
  until grep -q '^ready' uno.out 2>/dev/null; do
    kill -0 "$uno_pid" 2>/dev/null || { cat uno.out >&2; fail "arduino-isp-sim did not start"; exit 1; }
    tries=$((tries + 1))
    ((tries < 500)) || { fail "arduino-isp-sim never got ready"; exit 1; }
    sleep 0.02
  done
}

isp() {
  cli "$@" --quiet --adapter arduino-isp --port "$PWD/uno"
}

# avrdude PART ARGS...: avrdude as the second client of the same Arduino. avrdude does not wait for the
# board's start after the reset that opening the port brings (on a loaded machine its requests pile up
# and it loses step), so the cases that use it run the board as the sketch's instructions advise for such
# hosts: with a capacitor on RESET (start_arduino ... --no-reset-on-open).
avrdude_isp() {
  command -v avrdude >/dev/null || { fail "avrdude is missing"; return 1; }
  avrdude -q -q -c stk500v1 -P "$PWD/uno" -b 19200 -p "$@" >avrdude.out 2>&1 || {
    fail "avrdude $*: $(cat avrdude.out)"
    return 1
  }
}

# A small firmware of random words, as a .hex file our CLI and avrdude both read.
make_firmware() {
  head -c "$2" /dev/urandom >"$1.bin"
  "$ZEMBRIX_BIN/zembrix-cli" convert "$1.bin" "$1.hex" --size "$2"
}

case_arduino_isp_writes_verifies_and_reads_an_atmega48() {
  start_arduino ATmega48
  make_firmware fw 700
  printf '\001\002\003\004\005' >ee.bin
  isp write --device ATmega48_ICP --areas FLASH,EEPROM --code fw.hex --eeprom ee.bin
  expect 0 "" ""
  isp verify --device ATmega48_ICP --areas FLASH --code fw.hex
  expect 0 "" ""
  isp read --device ATmega48_ICP --areas FLASH,EEPROM --code back.bin --eeprom back.ee.bin
  [[ $status == 0 ]] || fail "read: $status $(cat "$meta/stderr")"
  head -c 700 back.bin >head.bin
  expect_same head.bin fw.bin
  [[ $(head -c 6 back.ee.bin | od -An -v -tx1 | tr -d ' \n') == 0102030405ff ]] || fail "eeprom: $(head -c 6 back.ee.bin | od -An -tx1)"
  # A word that differs from the chip is listed (exit 3).
  printf '\000\000' | dd of=fw.bin bs=1 seek=100 conv=notrunc 2>/dev/null
  "$ZEMBRIX_BIN/zembrix-cli" convert fw.bin changed.hex --size 700
  isp verify --device ATmega48_ICP --areas FLASH --code changed.hex
  [[ $status == 3 ]] || fail "verify of a changed firmware gave $status"
}

case_arduino_isp_avrdude_reads_what_we_wrote_and_we_read_what_it_wrote() {
  start_arduino ATtiny25 --no-reset-on-open
  make_firmware ours 900
  # One EEPROM page only: avrdude 7.1 gives ArduinoISP EEPROM byte addresses where the sketch takes word
  # addresses, so its pages beyond the first land at twice their address (the chip model shows ours where
  # they belong).
  printf 'eepr' >ee.bin
  isp write --device ATtiny25_ICP --areas FLASH,EEPROM --code ours.hex --eeprom ee.bin
  expect 0 "" ""
  avrdude_isp t25 -U flash:v:ours.hex:i -U eeprom:v:ee.bin:r
  make_firmware theirs 1300
  avrdude_isp t25 -U flash:w:theirs.hex:i
  isp verify --device ATtiny25_ICP --areas FLASH --code theirs.hex
  expect 0 "" ""
  isp read --device ATtiny25_ICP --areas FLASH --code back.bin
  head -c 1300 back.bin >head.bin
  expect_same head.bin theirs.bin
}

case_arduino_isp_fuses_written_read_and_checked() {
  start_arduino ATmega328P --no-reset-on-open
  # EESAVE programmed: the chip keeps its EEPROM through an erase; avrdude reads the byte we wrote.
  isp write --device ATmega328P_ICP --areas HFUSE --set EESAVE=Programmed
  expect 0 "" ""
  avrdude_isp m328p -U hfuse:r:hfuse.txt:h
  [[ $(cat hfuse.txt) == 0xd1 ]] || fail "high fuse after our write: $(cat hfuse.txt)"
  avrdude_isp m328p -U lfuse:w:0xE2:m
  isp read --device ATmega328P_ICP --areas LFUSE
  grep -q '^CKDIV8 .*: Unprogrammed$' "$meta/stdout" || fail "low fuse that avrdude wrote: $(cat "$meta/stdout")"
  # The fuse checks hold through this adapter too: a lock-out needs --force-fuses, SPIEN stays.
  isp write --device ATmega328P_ICP --areas HFUSE --set RSTDISBL=Programmed
  [[ $status == 2 ]] || fail "unforced lock-out gave $status"
  expect_err_has "--force-fuses"
  isp write --device ATmega328P_ICP --areas HFUSE --set SPIEN=Unprogrammed --force-fuses
  [[ $status == 2 ]] || fail "SPIEN gave $status"
  expect_err_has "SPIEN cannot be changed through the serial interface"
  avrdude_isp m328p -U hfuse:r:hfuse.txt:h
  [[ $(cat hfuse.txt) == 0xd1 ]] || fail "refused writes changed the high fuse: $(cat hfuse.txt)"
}

case_arduino_isp_erases_and_programs_an_at90s() {
  start_arduino AT90S2313 --no-reset-on-open
  make_firmware fw 120
  isp write --device AT90S2313_ICP --areas CODE --code fw.hex
  expect 0 "" ""
  avrdude_isp 2313 -U flash:v:fw.hex:i
  isp erase --device AT90S2313_ICP
  [[ $status == 0 ]] || fail "erase: $status $(cat "$meta/stderr")"
  isp read --device AT90S2313_ICP --areas CODE --code back.bin
  [[ $(head -c 120 back.bin | od -An -v -tx1 | tr -d ' \nf') == "" ]] || fail "not erased: $(head -c 16 back.bin | od -An -tx1)"
}

case_arduino_isp_names_what_does_not_answer() {
  start_arduino ATmega328P --no-target
  isp read --device ATmega328P_ICP --areas LFUSE
  [[ $status == 1 ]] || fail "no target gave $status"
  expect_err_has "The Arduino answers, but the target chip does not: its signature reads FF FF FF."
  isp read --device PIC16F84A_ICP --areas CODE
  [[ $status == 1 ]] || fail "a PIC gave $status"
  expect_err_has "An Arduino as ISP programs AVR chips only"
  cli read --device ATmega328P_ICP --adapter arduino-isp --port sim
  [[ $status == 2 ]] || fail "--port sim gave $status"
  cli read --device ATmega328P_ICP --adapter nano --port "$PWD/uno"
  [[ $status == 2 ]] || fail "an unknown adapter gave $status"
  isp read --device ATmega328P_ICP --baud 12345
  [[ $status == 2 ]] || fail "an unknown speed gave $status"
}

case_arduino_isp_board_without_the_sketch_is_named() {
  command -v avr-gcc >/dev/null || exit 77
  printf 'int main(void) { for (;;) {} }\n' >idle.c
  avr-gcc -mmcu=atmega328p -Os -o idle.elf idle.c || fail "avr-gcc"
  start_arduino ATmega328P --firmware "$PWD/idle.elf"
  isp read --device ATmega328P_ICP --areas LFUSE
  [[ $status == 1 ]] || fail "a board without the sketch gave $status"
  expect_err_has "No Arduino answers at $PWD/uno"
}

run_case "$@"
