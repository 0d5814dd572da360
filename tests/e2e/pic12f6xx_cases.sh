#!/usr/bin/env bash
# End-to-end cases of the PIC12F629/675 in circuit: a firmware assembled by gpasm
# (tests/fixtures/pic12f6xx/firmware.asm, the toolchain's one HEX file with the configuration word, the
# user IDs and data EEPROM) is written to the chip model through zembrix-cli and read back, while the
# chip's factory calibration (the RETLW at 3FFh and the band-gap bits) survives every erase.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

FW=$E2E_FIXTURES/pic12f6xx/firmware.asm
# The calibration of a new chip model: RETLW 80h, band gap 10.
FACTORY_OSCCAL=3480

assemble() {
  gpasm -p "${1,,}" "$FW" -o "$2" >gpasm.log 2>&1 || fail "gpasm for $1: $(cat gpasm.log)"
}

# firmware_and_calibration PART: the firmware written to a new chip, read back with its calibration.
firmware_and_calibration() {
  local part=$1
  assemble "$part" fw.hex
  dev=(--device "${part}_ICP" --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex; expect 0 "" ""
  cli read "${dev[@]}" --code back.hex --eeprom back.eep
  for line in 'ID : 1234' \
    'Oscillator: INTRCIO - INTOSC oscillator: I/O function on GP4/OSC2/CLKOUT pin, I/O function on GP5/OSC1/CLKIN' \
    'Watchdog timer: OFF - WDT disabled' 'Power-up timer: ON - PWRT enabled' 'Brown-out reset: OFF - BOD disabled' \
    'Band-gap calibration (kept across erase): 10'; do
    grep -qxF "$line" "$meta/stdout" || fail "$part: no line [$line] in $(cat "$meta/stdout")"
  done
  [[ $(words back.hex 0 1023) == "$(words fw.hex 0 1023)" ]] || fail "$part: program memory differs from the assembled program"
  [[ $(words back.hex 0x3FF 1) == "$FACTORY_OSCCAL" ]] || fail "$part: calibration word $(words back.hex 0x3FF 1)"
  [[ $(head -c 4 back.eep | od -An -tx1 | tr -d ' ') == 123456ff ]] || fail "$part EEPROM: $(head -c 4 back.eep | od -An -tx1)"
  cli verify "${dev[@]}" --code fw.hex; expect 0 "" ""
  # The erase keeps the calibration too.
  cli erase "${dev[@]}"; expect 0 "" ""
  cli read "${dev[@]}" --code erased.hex
  grep -qxF 'Band-gap calibration (kept across erase): 10' "$meta/stdout" || fail "$part: band gap after the erase"
  [[ $(words erased.hex 0 2) == "3FFF 3FFF" && $(words erased.hex 0x3FF 1) == "$FACTORY_OSCCAL" ]] ||
    fail "$part after the erase: $(words erased.hex 0 2) ... $(words erased.hex 0x3FF 1)"
}

case_pic12f6xx_firmware_on_12f629_keeps_the_calibration() { firmware_and_calibration PIC12F629; }
case_pic12f6xx_firmware_on_12f675_keeps_the_calibration() { firmware_and_calibration PIC12F675; }

# Overwritten, the calibration is the file's (none: erased); a chip without one then refuses the next
# erase until the user gives it.
case_pic12f6xx_overwritten_calibration_is_lost_and_then_refused() {
  assemble PIC12F675 fw.hex
  dev=(--device PIC12F675_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code fw.hex --overwrite-calibration; expect 0 "" ""
  cli read "${dev[@]}" --code back.hex
  [[ $(words back.hex 0x3FF 1) == 3FFF ]] || fail "calibration word $(words back.hex 0x3FF 1)"
  grep -qxF 'Band-gap calibration (kept across erase): 11' "$meta/stdout" || fail "band gap: $(cat "$meta/stdout")"
  cli write "${dev[@]}" --code fw.hex
  [[ $status == 1 ]] || fail "exit status $status, expected 1"
  expect_err_has "The oscillator calibration at 3FFh reads 3FFF, which is no RETLW"
  expect_err_has "Nothing was written or erased"
}

# MCLR as an input with the internal oscillator: only a programmer that raises the programming voltage
# before the supply reaches the chip again, so the Write needs --force-fuses.
case_pic12f6xx_mclr_input_with_internal_oscillator_needs_force_fuses() {
  sed 's/_MCLRE_ON/_MCLRE_OFF/' "$FW" > mclr.asm
  gpasm -p p12f675 mclr.asm -o mclr.hex >gpasm.log 2>&1 || fail "gpasm: $(cat gpasm.log)"
  dev=(--device PIC12F675_ICP --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --code mclr.hex
  [[ $status == 2 ]] || fail "exit status $status, expected 2"
  expect_err_has "MCLR as an input pin together with the internal oscillator"
  expect_err_has "--force-fuses"
  cli write "${dev[@]}" --code mclr.hex --force-fuses; expect 0 "" ""
  cli read "${dev[@]}" --areas CONFIG
  grep -qxF 'MCLR pin: OFF - GP3/MCLR pin function is digital I/O, MCLR internally tied to VDD' "$meta/stdout" ||
    fail "MCLRE: $(cat "$meta/stdout")"
}

run_case "$@"
