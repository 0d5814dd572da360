#!/usr/bin/env bash
# End-to-end cases of the device commands: the catalogue listing, and operations against the built-in
# simulator (--port sim --quiet) and against zembrix-sim over a pseudo-terminal through the real serial backend.
# Each case may call serve_sim [faults...] (runs zembrix-sim on ./port and waits for "ready") and stop_sim.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

stop_sim() { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; }

case_devices_lists_menu_order_and_reports_errors() {
  printf '[Chip B1]\nLevel1=Fam\nLevel2=Sub\nInitClass=TfrmEproms\nItemCaption=B one\n[Chip 9bad]\nInitClass=TfrmEproms\n[Chip Top]\nInitClass=TfrmEproms\nItemCaption=Top chip\n' > a.chp; printf '[Chip B2]\r\nLevel1=Fam\r\nInitClass=TfrmATMEL_AVR\r\nItemCaption=B two\r\n[Chip Bad]\r\nInitClass=TfrmEproms\r\nArea_1_content=C|x\r\nArea_1_data=CODE,9,1,8\r\n' > b.chp; cli devices --catalogue .; [[ $status == 0 ]] || fail "status $status"; expect 0 "$(printf 'B1\tB one\tTfrmEproms\tFam > Sub\nB2\tB two\tTfrmATMEL_AVR\tFam\nTop\tTop chip\tTfrmEproms\t')" "$(cat "$meta/stderr")"; expect_err_has "a.chp, line 6 [Chip 9bad]"; expect_err_has "b.chp, line 8 [Chip Bad] Area_1_data"; mkdir empty; cli devices --catalogue empty; expect 1 "" "$(printf 'No device catalogue found: none of these directories holds a *.chp file:\n    empty')"
}

case_device_eprom_write_read_blank_with_sim_state() {
  head -c 8192 /dev/urandom > img.bin; cli write --device E2764 --port sim --quiet --code img.bin --sim-state chip.state; expect 0 "" ""; cli read --device E2764 --port sim --quiet --code back.bin --sim-state chip.state; expect 0 "" ""; expect_same img.bin back.bin; cli verify --device E2764 --port sim --quiet --code img.bin --sim-state chip.state; [[ $status == 0 ]] || fail "verify of the same image gave $status"; cli blank --device E2764 --port sim --quiet --sim-state chip.state; [[ $status == 3 ]] || fail "blank of a written chip gave $status"; [[ -s $meta/stdout ]] || fail "no listing"; cli blank --device E2764 --port sim --quiet; expect 0 "Device is blank" ""
}

case_device_avr_read_prints_tree_and_saves_hex() {
  cli read --device ATmega8 --port sim --quiet --areas FLASH,fuses --code flash.hex; [[ $status == 0 ]] || fail "status $status"; grep -q '^Signature: 1E9307$' "$meta/stdout" || fail "no signature in [$(cat "$meta/stdout")]"; grep -qx 'External reset: Enabled (not read)' "$meta/stdout" || fail "fuse shown as read: [$(cat "$meta/stdout")]"; grep -qx 'Lock mode: No memory lock (not read)' "$meta/stdout" || fail "unticked lock shown as read"; head -c 11 flash.hex | grep -q '^:10000000' || fail "no hex file"
}

case_device_usage_errors_exit_2() {
  for bad in "--device Nope" "--device ATmega8 --areas NOAREA" "--device ATmega8 --set Nope=1" "--device ATmega8 --set novalue" "--device ATmega8 --timeout -1"; do read -ra bad_args <<<"$bad"; cli write --port sim --quiet "${bad_args[@]}"; [[ $status == 2 ]] || fail "$bad gave $status"; done; cli write --port sim --quiet --device Nope; expect_err_has "Unknown device: Nope"; cli read --device ATmega8; [[ $status == 2 ]] || fail "missing --port gave $status"
}

case_device_failures_exit_1() {
  cli read --device ATmega8 --port ./missing --quiet --code out.hex; expect 1 "" "$(printf 'Programmer not detected: Error accessing specified device (Error: 2) \nCannot open ./missing: no such device')"; expect_missing out.hex
}

case_device_over_pty_through_zembrix_sim() {
  serve_sim --state board.state; head -c 2048 /dev/urandom > img.bin; cli write --device E2716 --port "$PWD/port" --quiet --code img.bin; expect 0 "" ""; cli read --device E2716 --port "$PWD/port" --quiet --code back.bin; expect 0 "" ""; expect_same img.bin back.bin; stop_sim
}

case_device_silent_programmer_times_out() {
  serve_sim --drop-line 2; SECONDS=0; cli read --device E2764 --port "$PWD/port" --quiet --timeout 1 --code out.bin; expect 1 "" "Programmer stopped answering"; (( SECONDS < 10 )) || fail "took ${SECONDS}s"; expect_missing out.bin; stop_sim; serve_sim --wrong-echo; cli erase --device ATmega8 --port "$PWD/port" --quiet; [[ $status == 1 ]] || fail "wrong echo gave $status"; stop_sim
}

case_device_sim_answers_each_devices_own_signature() {
  for pair in ATmega16:1E9403 AT90S8515:1E9301; do cli read --device "${pair%%:*}" --port sim --quiet; grep -q "^Signature: ${pair##*:}$" "$meta/stdout" || fail "${pair%%:*}: [$(head -1 "$meta/stdout")]"; done
}

run_case "$@"
