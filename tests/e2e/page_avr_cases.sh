#!/usr/bin/env bash
# End-to-end cases of the page-mode AVR family through --port sim --quiet: a firmware that avr-gcc builds for the
# chip is written, verified and read back; the fuse checks refuse (exit 2) until --force-fuses is given, and
# the chip then behaves as a real one does.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

case_page_avr_firmware_from_avr_gcc_written_verified_read_back() {
  command -v avr-gcc >/dev/null || exit 0
  cat > fw.c <<'C'
#include <avr/io.h>
#include <avr/eeprom.h>
uint8_t EEMEM table[6] = {1, 2, 3, 4, 5, 6};
static const char text[] __attribute__((used)) = "written a page at a time, 0123456789 abcdefghijklmnopqrstuvwxyz";
int main(void) { DDRB |= 1; for (;;) PORTB ^= 1; }
C
  for pair in atmega328p:ATmega328P_ICP attiny85:ATtiny85_ICP; do mcu=${pair%%:*}; dev=${pair#*:}; rm -f chip.state
  avr-gcc -mmcu="$mcu" -Os -o fw.elf fw.c || fail "avr-gcc $mcu"
  avr-objcopy -O ihex -R .eeprom fw.elf fw.hex; avr-objcopy -O binary -R .eeprom fw.elf fw.bin
  avr-objcopy -O ihex -j .eeprom --change-section-lma .eeprom=0 fw.elf fw.eep.hex
  cli write --device "$dev" --port sim --quiet --sim-state chip.state --areas FLASH,EEPROM --code fw.hex --eeprom fw.eep.hex; expect 0 "" ""
  cli verify --device "$dev" --port sim --quiet --sim-state chip.state --areas FLASH,EEPROM --code fw.hex --eeprom fw.eep.hex; expect 0 "" ""
  cli read --device "$dev" --port sim --quiet --sim-state chip.state --areas FLASH,EEPROM --code back.hex --eeprom back.eep.hex; [[ $status == 0 ]] || fail "read $dev: $status"
  cli convert back.hex back.bin; head -c "$(stat -c %s fw.bin)" back.bin > head.bin; expect_same head.bin fw.bin
  cli convert back.eep.hex back.eep.bin; [[ $(head -c 7 back.eep.bin | od -An -tx1 | tr -d ' ') == 010203040506ff ]] || fail "eeprom $dev: $(head -c 7 back.eep.bin | od -An -tx1)"
  printf '\000' | dd of=fw.bin bs=1 seek=1 conv=notrunc 2>/dev/null; cli convert fw.bin changed.hex --size "$(stat -c %s fw.bin)" --cell 16 --swap
  cli verify --device "$dev" --port sim --quiet --sim-state chip.state --areas FLASH --code changed.hex; [[ $status == 3 ]] || fail "verify of a changed firmware gave $status"
  done
}

case_page_avr_lockout_fuses_need_force_and_then_lock_the_chip_out() {
  set_high=(--set DWEN=1 --set SPIEN=1 --set WDTON=1 --set EESAVE=1 --set BOOTSZ=1 --set BOOTRST=1)
  cli write --device ATmega328P_ICP --port sim --quiet --sim-state chip.state --areas HFUSE --set RSTDISBL=Programmed "${set_high[@]}"; [[ $status == 2 ]] || fail "unforced lock-out gave $status"; expect_err_has "RSTDISBL"; expect_err_has "--force-fuses"
  cli read --device ATmega328P_ICP --port sim --quiet --sim-state chip.state --areas HFUSE; grep -q '^RSTDISBL (RESET pin disabled): Unprogrammed$' "$meta/stdout" || fail "changed without force: $(cat "$meta/stdout")"
  cli write --device ATmega328P_ICP --port sim --quiet --sim-state chip.state --areas HFUSE --set RSTDISBL=Unprogrammed --set SPIEN=Unprogrammed --set DWEN=1 --set WDTON=1 --set EESAVE=1 --set BOOTSZ=1 --set BOOTRST=1 --force-fuses; [[ $status == 2 ]] || fail "SPIEN gave $status"; expect_err_has "SPIEN cannot be changed through the serial interface"
  cli write --device ATmega328P_ICP --port sim --quiet --sim-state chip.state --areas LFUSE --set CKDIV8=1 --set CKOUT=1 --set SUT=1 --set "CKSEL=0000 External clock"; [[ $status == 2 ]] || fail "clock change gave $status"; expect_err_has "needs that clock source on the board"
  cli write --device ATmega328P_ICP --port sim --quiet --sim-state chip.state --areas HFUSE --set RSTDISBL=Programmed "${set_high[@]}" --force-fuses; [[ $status == 0 ]] || fail "forced lock-out gave $status"; expect_err_has "cannot be verified or written through this adapter again"
  cli read --device ATmega328P_ICP --port sim --quiet --sim-state chip.state --areas FLASH; [[ $status == 1 ]] || fail "locked-out chip gave $status"; expect_err_has "Is not answer from device!"
}

case_page_avr_erase_says_what_it_leaves() {
  cli erase --device ATtiny85_ICP --port sim --quiet; expect 0 "" "Chip Erase cleared the flash, the EEPROM (unless EESAVE is programmed) and the lock bits; it never changes the fuses or the calibration byte."
  cli read --device ATtiny85_ICP --port sim --quiet --areas CAL,LFUSE; [[ $status == 0 ]] || fail "read $status"; grep -q '^Calibration: 9C$' "$meta/stdout" || fail "calibration: $(cat "$meta/stdout")"; grep -q '^CKSEL (clock source): 0010 Calibrated internal RC oscillator 8 MHz$' "$meta/stdout" || fail "low fuse: $(cat "$meta/stdout")"
}

case_pic_config_choices_that_lock_out_need_force() {
  s=(--device PIC16F628A_ICP --port sim --quiet --sim-state chip.state --areas CONFIG)
  cli write "${s[@]}" --set LVP=Enabled; [[ $status == 2 ]] || fail "LVP gave $status"; expect_err_has "Low-voltage programming enabled"; expect_err_has "--force-fuses"
  cli write "${s[@]}" --set MCLRE="Digital input" --set FOSC="INTOSC, I/O on RA6"; [[ $status == 2 ]] || fail "MCLRE gave $status"; expect_err_has "RA5/MCLR as a digital input"
  cli write "${s[@]}" --set MCLRE="Digital input" --set FOSC=XT; [[ $status == 0 ]] || fail "MCLRE with XT gave $status: $(cat "$meta/stderr")"
  cli write "${s[@]}" --set LVP=Enabled --force-fuses; [[ $status == 0 ]] || fail "forced LVP gave $status: $(cat "$meta/stderr")"
  cli read "${s[@]}"; grep -q '^Low-voltage programming: Enabled$' "$meta/stdout" || fail "LVP not written: $(cat "$meta/stdout")"
}

case_page_avr_no_erase_writes_over_what_is_there() {
  printf '\360\360\017\017' > a.bin; printf '\017\017\360\360' > b.bin
  cli write --device ATtiny85_ICP --port sim --quiet --sim-state chip.state --areas FLASH --code a.bin --byte-order high-first; expect 0 "" ""
  cli write --device ATtiny85_ICP --port sim --quiet --sim-state chip.state --areas FLASH --code b.bin --byte-order high-first --no-erase --no-verify; expect 0 "" ""
  cli read --device ATtiny85_ICP --port sim --quiet --sim-state chip.state --areas FLASH --code back.bin --byte-order high-first; [[ $(head -c 4 back.bin | od -An -tx1 | tr -d ' ') == 00000000 ]] || fail "without the erase bits only clear: $(head -c 4 back.bin | od -An -tx1)"
  cli write --device ATtiny85_ICP --port sim --quiet --sim-state chip.state --areas FLASH --code b.bin --byte-order high-first; expect 0 "" ""
}

run_case "$@"
