#!/usr/bin/env bash
# End-to-end cases of the enhanced mid-range PIC12F1xxx/PIC16F1xxx in circuit: firmware assembled by gpasm
# (tests/fixtures/pic16f1/firmware.asm) goes to the chip model through zembrix-cli in the toolchain's one
# HEX file (program, user IDs, configuration words, data EEPROM from byte address 1E000h) and comes back.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

FW=$E2E_FIXTURES/pic16f1/firmware.asm

# assemble PART OUT.hex [gpasm options]: the firmware for one part.
assemble() {
  local part=$1 out=$2
  shift 2
  gpasm -p "${part,,}" "$@" "$FW" -o "$out" >gpasm.log 2>&1 || fail "gpasm for $part: $(cat gpasm.log)"
}

# write_and_read_configuration PART: the firmware written (and verified by the write), then its
# configuration words and user IDs read back.
write_and_read_configuration() {
  local part=$1
  case $part in PIC16F145*) assemble "$part" fw.hex ;; *) assemble "$part" fw.hex -D EEPROM ;; esac
  dev=(--device "${part}_ICP" --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex; expect 0 "" ""
  cli read "${dev[@]}" --areas CONFIG1,CONFIG2,ID
  grep -qx 'ID : 1234' "$meta/stdout" || fail "$part user IDs: $(cat "$meta/stdout")"
  grep -qx 'Oscillator: INTOSC - INTOSC oscillator: I/O function on CLKIN pin' "$meta/stdout" || fail "$part CONFIG1: $(cat "$meta/stdout")"
  grep -qx 'Low-voltage programming: ON - Low-voltage programming enabled' "$meta/stdout" || fail "$part CONFIG2: $(cat "$meta/stdout")"
}

case_pic16f1_firmware_on_12f1822() { write_and_read_configuration PIC12F1822; }
case_pic16f1_firmware_on_12f1840() { write_and_read_configuration PIC12F1840; }
case_pic16f1_firmware_on_16f1823() { write_and_read_configuration PIC16F1823; }
case_pic16f1_firmware_on_16f1825() { write_and_read_configuration PIC16F1825; }
case_pic16f1_firmware_on_16f1827() { write_and_read_configuration PIC16F1827; }
case_pic16f1_firmware_on_16f1829() { write_and_read_configuration PIC16F1829; }
case_pic16f1_firmware_on_16f1847() { write_and_read_configuration PIC16F1847; }
case_pic16f1_firmware_on_16f1454() { write_and_read_configuration PIC16F1454; }
case_pic16f1_firmware_on_16f1455() { write_and_read_configuration PIC16F1455; }
case_pic16f1_firmware_on_16f1459() { write_and_read_configuration PIC16F1459; }
case_pic16f1_firmware_on_16f1938() { write_and_read_configuration PIC16F1938; }

case_pic16f1_read_back_gives_the_assembled_program_and_eeprom() {
  assemble PIC12F1822 fw.hex -D EEPROM
  dev=(--device PIC12F1822_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex; expect 0 "" ""
  cli read "${dev[@]}" --areas FLASH,EEPROM --code back.hex --eeprom back.eep
  expect 0 "$(cat "$meta/stdout")" "Device ID 2700h, silicon revision 09h"
  [[ $(words back.hex 0 2048) == "$(words fw.hex 0 2048)" ]] || fail "program memory differs from the assembled program"
  [[ $(head -c 6 back.eep | od -An -tx1 | tr -d ' ') == 0102034142ff ]] || fail "EEPROM: $(head -c 6 back.eep | od -An -tx1)"
  cli verify "${dev[@]}" --code fw.hex; expect 0 "" ""
}

case_pic16f1_verify_lists_configuration_and_eeprom_differences() {
  assemble PIC16F1829 fw.hex -D EEPROM
  dev=(--device PIC16F1829_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex; expect 0 "" ""
  sed -e 's/0x3FC4/0x3FC5/' -e 's/de 1, 2, 3/de 1, 9, 3/' "$FW" > changed.asm
  gpasm -p p16f1829 -D EEPROM changed.asm -o changed.hex >/dev/null 2>&1 || fail "gpasm changed.asm"
  cli verify "${dev[@]}" --code changed.hex
  expect 3 "$(printf 'EEPROM   Addres: 0001  Source: 09 <> Chip: 02\nCONFIG1   Source: 3FC5 <> Chip: 3FC4')" ""
}

case_pic16f1_erase_leaves_a_blank_chip() {
  assemble PIC16F1827 fw.hex -D EEPROM
  dev=(--device PIC16F1827_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex; expect 0 "" ""
  cli blank "${dev[@]}" --areas FLASH,CONFIG1; [[ $status == 3 ]] || fail "blank check of a written chip gave $status"
  grep -q '^FLASH   Addres: 0000  Source: 3FFF <> Chip: 2805$' "$meta/stdout" || fail "blank listing: $(cat "$meta/stdout")"
  grep -q '^CONFIG1   Source: 3FFF <> Chip: 3FC4$' "$meta/stdout" || fail "blank listing: $(cat "$meta/stdout")"
  cli erase "${dev[@]}"; expect 0 "" ""
  cli blank "${dev[@]}"; expect 0 "Device is blank" ""
}

case_pic16f1_firmware_turning_lvp_off_asks_and_then_the_chip_is_out_of_reach() {
  sed 's/0x3EFF/0x1EFF/' "$FW" > lvp_off.asm
  gpasm -p pic16f1829 -D EEPROM lvp_off.asm -o fw.hex >/dev/null 2>&1 || fail "gpasm lvp_off.asm"
  dev=(--device PIC16F1829_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex; [[ $status == 2 ]] || fail "LVP off without --force-fuses gave $status"
  expect_err_has "Give --force-fuses to go on anyway."
  cli read "${dev[@]}" --areas CONFIG2; [[ $status == 0 ]] || fail "nothing should have been written: $status"
  cli write "${dev[@]}" --code fw.hex --force-fuses
  expect 0 "" "Low-voltage programming is off now: the chip no longer takes the low-voltage key, so the Write was not read back."
  cli read "${dev[@]}" --areas CONFIG2; [[ $status == 1 ]] || fail "a chip with LVP off answered the key: $status"
  expect_err_has "The chip does not answer: its device ID reads 3FFF."
}

case_pic16f1_code_protection_is_written_without_a_read_back() {
  gpasm -p pic16f1829 -D EEPROM "$FW" -o fw.hex >/dev/null 2>&1 || fail "gpasm firmware.asm"
  dev=(--device PIC16F1829_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex --set CP=ON --force-fuses
  expect 0 "" "Code protection is on now (CP): the chip gives the protected memory back as 0, so the Write was not read back."
  cli verify "${dev[@]}" --code fw.hex; [[ $status == 3 ]] || fail "a protected chip gave its program back: $status"
  grep -q 'Addres: 0000  Source: 2805 <> Chip: 0000' "$meta/stdout" || fail "listing [$(head -3 "$meta/stdout")]"
}

run_case "$@"
