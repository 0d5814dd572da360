#!/usr/bin/env bash
# End-to-end cases of the PIC18F K-series in circuit: firmware that gpasm assembles from
# tests/e2e/firmware/pic18_firmware.asm (program memory, a configuration setting, ID locations and data
# EEPROM in the toolchain's HEX layout) written through zembrix-cli to the chip model on --port sim, then
# read back.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

firmware() {
  gpasm -p "p$(tr '[:upper:]' '[:lower:]' <<<"${1#PIC}")" -o "$2" "$(dirname "${BASH_SOURCE[0]}")/firmware/pic18_firmware.asm" >/dev/null ||
    fail "gpasm could not assemble the firmware for $1"
}

# Write (with its verify), then the EEPROM, ID locations and watchdog setting read back.
part_takes_its_firmware() {
  local part=$1 config=$2
  firmware "$part" fw.hex
  cli write --device "${part}_ICP" --port sim --quiet --sim-state chip.state --code fw.hex; expect 0 "" ""
  cli read --device "${part}_ICP" --port sim --quiet --sim-state chip.state --areas "EEPROM,ID,$config" --eeprom ee.bin
  [[ $status == 0 ]] || fail "read: $status $(cat "$meta/stderr")"
  grep -qx 'ID : 123456789ABCDEF0' "$meta/stdout" || fail "ID: $(cat "$meta/stdout")"
  grep -q '^Watchdog timer: OFF' "$meta/stdout" || fail "watchdog: $(cat "$meta/stdout")"
  [[ $(head -c 8 ee.bin) == "EEPROMB"$'\xff' ]] || fail "EEPROM: $(head -c 8 ee.bin | od -An -tx1)"
}

case_pic18f25k22_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F25K22 CONFIG2H; }
case_pic18f45k22_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F45K22 CONFIG2H; }
case_pic18f26k22_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F26K22 CONFIG2H; }
case_pic18f46k22_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F46K22 CONFIG2H; }
case_pic18f14k22_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F14K22 CONFIG2H; }
case_pic18f14k50_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F14K50 CONFIG2H; }
case_pic18f25k50_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F25K50 CONFIG2H; }
case_pic18f45k50_takes_its_gpasm_firmware() { part_takes_its_firmware PIC18F45K50 CONFIG2H; }

case_pic18_firmware_reads_back_verifies_and_erases_to_blank() {
  firmware PIC18F25K22 fw.hex
  cli write --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --code fw.hex; expect 0 "" ""
  cli read --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --code back.hex --eeprom back_ee.hex
  [[ $status == 0 ]] || fail "read: $status $(cat "$meta/stderr")"
  [[ $(sed -n 1p back.hex) == :1000000080EF00F0FFFFFFFFFFFFFFFFFFFFFFFF* ]] || fail "code at 0: $(sed -n 1p back.hex)"
  grep -q '^:10010000550EFED7FFFF' back.hex || fail "code at 100h missing"
  grep -q '^:103FF00001020304FFFF' back.hex || fail "code at 3FF0h missing"
  [[ $(sed -n 1p back_ee.hex) == :10000000454550524F4D42FF* ]] || fail "EEPROM: $(sed -n 1p back_ee.hex)"
  cli verify --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --code fw.hex; expect 0 "" ""
  # Another firmware differs in the program word at 100h and in the EEPROM's first byte.
  sed -e 's/movlw 0x55/movlw 0x66/' -e 's/de "EEPROM"/de "FEPROM"/' "$(dirname "${BASH_SOURCE[0]}")/firmware/pic18_firmware.asm" > other.asm
  gpasm -p p18f25k22 -o other.hex other.asm >/dev/null || fail "gpasm: other.asm"
  cli verify --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --code other.hex
  expect 3 "$(printf 'FLASH   Addres: 0100  Source: 66 <> Chip: 55\nEEPROM   Addres: 0000  Source: 46 <> Chip: 45')" ""
  # A --set changes its own bits of a configuration byte; the firmware's other setting there stays.
  cli write --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --set "WDTPS=1 - 1:1"; expect 0 "" ""
  cli read --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --areas CONFIG2H
  grep -q '^Watchdog timer: OFF' "$meta/stdout" || fail "CONFIG2H lost the firmware's setting: $(cat "$meta/stdout")"
  grep -q '^Watchdog timer postscaler: 1 ' "$meta/stdout" || fail "CONFIG2H lacks the --set: $(cat "$meta/stdout")"
  cli blank --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --areas EEPROM; [[ $status == 3 ]] || fail "blank of a written chip gave $status"
  cli erase --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state; expect 0 "" ""
  cli blank --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state; expect 0 "Device is blank" ""
  cli read --device PIC18F25K22_ICP --port sim --quiet --sim-state chip.state --areas CONFIG2H,ID
  grep -q '^Watchdog timer: ON' "$meta/stdout" || fail "configuration not erased: $(cat "$meta/stdout")"
}

# Turning low-voltage programming off or code protection on asks first; forced, LVP still stays on, since a
# part in low-voltage programming cannot clear it (its verify finds the byte unchanged).
case_pic18_risky_configuration_needs_force_fuses() {
  cli write --device PIC18F45K22_ICP --port sim --quiet --sim-state chip.state --set "LVP=OFF - Single-Supply ICSP disabled"
  [[ $status == 2 ]] || fail "LVP off gave $status"; expect_err_has "Give --force-fuses to go on anyway."
  cli write --device PIC18F45K22_ICP --port sim --quiet --sim-state chip.state --set "CP1=ON - Block 1 (002000-003FFFh) code-protected"
  [[ $status == 2 ]] || fail "code protection gave $status"; expect_err_has "Code protection on (CP1)"
  cli write --device PIC18F45K22_ICP --port sim --quiet --sim-state chip.state --force-fuses --set "LVP=OFF - Single-Supply ICSP disabled"
  expect 3 "CONFIG4L   Source: 0081 <> Chip: 0085" ""
}

run_case "$@"
