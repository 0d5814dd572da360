#!/usr/bin/env bash
# End-to-end cases of the in-circuit families: zembrix-cli with --port sim --quiet puts the chip model of the opened
# device on the adapter; --sim-state keeps its memories from one run to the next.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

case_icp_avr_eeprom_write_read_verify_erase() {
  printf '\022\064\126' > ee.bin; cli write --device AT90S2313_ICP --port sim --quiet --sim-state chip.state --areas EEPROM --eeprom ee.bin; expect 0 "" ""; cli read --device AT90S2313_ICP --port sim --quiet --sim-state chip.state --areas EEPROM --eeprom back.bin; expect 0 "$(printf 'Signature: 1E 91 01 \nLock mode: No memory lock (not read)')" ""; [[ $(head -c 4 back.bin | od -An -tx1 | tr -d ' ') == 123456ff ]] || fail "read back $(head -c 4 back.bin | od -An -tx1)"; printf '\022\065\126' > other.bin; cli verify --device AT90S2313_ICP --port sim --quiet --sim-state chip.state --areas EEPROM --eeprom other.bin; expect 3 "EEPROM   Addres: 0001  Source: 35 <> Chip: 34" ""; cli erase --device AT90S2313_ICP --port sim --quiet --sim-state chip.state; expect 0 "" ""; cli verify --device AT90S2313_ICP --port sim --quiet --sim-state chip.state --areas EEPROM --eeprom ee.bin; expect 3 "$(printf 'EEPROM   Addres: 0000  Source: 12 <> Chip: FF\nEEPROM   Addres: 0001  Source: 34 <> Chip: FF\nEEPROM   Addres: 0002  Source: 56 <> Chip: FF')" ""
}

case_icp_pic_configuration_round_trip_and_erase() {
  cli write --device PIC16F628A_ICP --port sim --quiet --sim-state chip.state --areas CONFIG --set FOSC=XT --set CP=2; expect 0 "" ""; cli read --device PIC16F628A_ICP --port sim --quiet --sim-state chip.state --areas CONFIG,ID; expect 0 "$(printf 'ID : FFFF\nCode protection: All program memory\nData EEPROM protection: Off\nLow-voltage programming: Enabled\nBrown-out reset: Enabled\nRA5/MCLR pin: MCLR\nPower-up timer: Disabled\nWatchdog timer: Enabled\nOscillator: XT')" ""; cli erase --device PIC16F628A_ICP --port sim --quiet --sim-state chip.state; expect 0 "" ""; cli read --device PIC16F628A_ICP --port sim --quiet --sim-state chip.state --areas CONFIG; grep -q '^Code protection: Off$' <<<"$(cat "$meta/stdout")" || fail "still protected: $(cat "$meta/stdout")"; grep -q '^Oscillator: RC, CLKOUT on RA6$' <<<"$(cat "$meta/stdout")" || fail "not erased: $(cat "$meta/stdout")"
}

case_icp_pic_code_reads_as_hex_with_swapped_bytes() {
  cli read --device PIC16F84A_ICP --port sim --quiet --areas FLASH --code out.hex; [[ $status == 0 ]] || fail "read: $status $(cat "$meta/stderr")"; [[ $(head -1 out.hex) == :10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F* ]] || fail "erased words: $(head -1 out.hex)"
}

case_icp_blank_check_is_not_offered() {
  cli blank --device PIC16F84A_ICP --port sim --quiet --timeout 2; [[ $status == 1 ]] || fail "blank gave $status"
}

case_icp_pic_87xa_write_erases_first_and_writes_the_firmware_rows() {
  # An old program at 0010h, then a firmware of four words at 0: the write erases the chip (Chip Erase),
  # programs the one row of write latches the firmware holds, and its verify passes.
  printf ':040020003412341250\n:00000001FF\n' > old.hex
  printf ':080000000528013086000328E9\n:00000001FF\n' > fw.hex
  cli write --device PIC16F877A_ICP --port sim --quiet --sim-state chip.state --areas FLASH --code old.hex; expect 0 "" ""
  cli write --device PIC16F877A_ICP --port sim --quiet --sim-state chip.state --areas FLASH --code fw.hex; expect 0 "" ""
  cli read --device PIC16F877A_ICP --port sim --sim-state chip.state --areas FLASH --code back.hex; [[ $status == 0 ]] || fail "read: $status $(cat "$meta/stderr")"
  [[ $(sed -n 1p back.hex) == :100000000528013086000328FF3FFF3FFF3FFF3F* ]] || fail "firmware row: $(sed -n 1p back.hex)"
  [[ $(sed -n 3p back.hex) == :10002000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F* ]] || fail "old program left: $(sed -n 3p back.hex)"
}

run_case "$@"
