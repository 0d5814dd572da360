#!/usr/bin/env bash
# End-to-end cases of the socket families through zembrix-cli: one device of each family written, read,
# verified, blank-checked and erased on the built-in simulator (state kept in a file between runs), and an
# EPROM over a pseudo-terminal served by zembrix-sim.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

bytes() { head -c "$1" /dev/zero | tr '\0' "\\$2"; }

out_has() { grep -qxF -- "$1" "$meta/stdout" || fail "stdout lacks [$1]: [$(cat "$meta/stdout")]"; }

case_socket_avr_write_read_verify_blank_erase() {
  s=(--device AT90S2313 --port sim --quiet --sim-state chip.state)
  bytes 2048 125 > code.bin; bytes 128 252 > ee.bin
  # The fuse byte can be read back: the keys not set keep the chip's values (this chip's SPIEN bit is 1).
  cli write "${s[@]}" --code code.bin --eeprom ee.bin --set LB=2 --set "FSTRT=Short (1 ms)"; expect 0 "" ""
  cli read "${s[@]}" --code back.bin --eeprom eeback.bin; [[ $status == 0 ]] || fail "read gave $status"
  out_has "Lock mode: Further programming disabled"; out_has "Start-up time: Short (1 ms)"; out_has "Serial programming: Disabled"
  expect_same code.bin back.bin; expect_same ee.bin eeback.bin
  cli verify "${s[@]}" --code code.bin --eeprom ee.bin --areas FLASH,EEPROM; expect 0 "" ""
  printf '\000\000' | dd of=code.bin bs=1 seek=100 conv=notrunc 2>/dev/null
  cli verify "${s[@]}" --code code.bin --areas FLASH; expect 3 "FLASH   Addres: 0032  Source: 0000 <> Chip: 5555" ""
  cli blank "${s[@]}"; [[ $status == 3 ]] || fail "blank gave $status"
  [[ $(sed -n 1p "$meta/stdout") == "FLASH   Addres: 0000  Source: FFFF <> Chip: 5555" ]] || fail "first line $(sed -n 1p "$meta/stdout")"
  [[ $(grep -c '^More errors \.\.\.$' "$meta/stdout") == 2 ]] || fail "limit lines: $(cat "$meta/stdout")"
  cli erase "${s[@]}"; expect 0 "" ""
  cli blank "${s[@]}"; expect 0 "Device is blank" ""
}

case_socket_pic_configuration_id_and_blank() {
  s=(--device PIC16F84A --port sim --quiet --sim-state chip.state)
  cli write "${s[@]}" --areas CONFIG,ID --set FOSC=XT --set WDTE=Disabled --set PWRTE=Enabled; expect 0 "" ""
  cli read "${s[@]}" --areas CONFIG,ID; [[ $status == 0 ]] || fail "read gave $status"
  out_has "Oscillator: XT"; out_has "Watchdog timer: Disabled"; out_has "Power-up timer: Enabled"; out_has "ID : FFFF"
  cli blank "${s[@]}" --areas FLASH,CONFIG; expect 3 "CONFIG   Source: 3FFF <> Chip: 3FF1" ""
  bytes 2048 0 > zero.bin
  cli write "${s[@]}" --areas FLASH --code zero.bin; expect 0 "" ""
  cli verify "${s[@]}" --areas FLASH --code zero.bin; expect 0 "" ""
  cli erase "${s[@]}"; expect 0 "" ""
  cli blank "${s[@]}"; expect 0 "Device is blank" ""
}

case_socket_eprom_64k_over_pty_and_no_erase() {
  serve_sim
  s=(--device E27512 --port "$PWD/port" --quiet)
  # shellcheck disable=SC2059 # each byte is made as an octal escape
  for i in $(seq 0 255); do printf "\\$(printf %o "$i")"; done > page.bin
  for i in $(seq 256); do cat page.bin; done > img.bin
  cli write "${s[@]}" --code img.bin; expect 0 "" ""
  cli read "${s[@]}" --code back.bin; expect 0 "" ""; expect_same img.bin back.bin
  cli verify "${s[@]}" --code img.bin; expect 0 "" ""
  cli blank "${s[@]}"; [[ $status == 3 ]] || fail "blank gave $status"
  [[ $(wc -l < "$meta/stdout") == 11 && $(tail -1 "$meta/stdout") == "More errors ..." ]] || fail "listing [$(cat "$meta/stdout")]"
  cli erase "${s[@]}"; expect 1 "" "UV-erasable EPROMs cannot be erased electrically: erase the chip under ultraviolet light"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
}

run_case "$@"
