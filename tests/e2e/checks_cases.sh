#!/usr/bin/env bash
# End-to-end cases of the checks that keep a device command from reporting a wrong result as success:
# data that would not reach the chip, a chip that is not the chosen one, a write that did not take.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

bytes() { head -c "$1" /dev/zero | tr '\0' "\\$2"; }

case_device_data_beyond_the_area_is_refused_before_anything_is_sent() {
  s=(--device ATmega8 --port sim --quiet --sim-state chip.state)
  # The last two bytes are data whatever the random ones are (an erased 0xFF at the end would shorten the extent).
  { head -c 65534 /dev/urandom; printf '\001\002'; } > big.bin
  for op in write verify; do
  read -ra op_args <<<"$op"; cli "${op_args[@]}" "${s[@]}" --code big.bin
  expect 2 "" "File big.bin holds data up to 65536 bytes (0x10000), but the area FLASH holds 8192 bytes (0x2000); the data beyond it would not reach the chip."
  done
  # The family exchanges the bytes of each word, so a last byte at an even address lies one up in the
  # image: the message still counts in the file's positions (an odd-length file gives its own size).
  printf ':020000040001F9\r\n:0100000055AA\r\n:00000001FF\r\n' > high.hex
  cli write "${s[@]}" --code high.hex; [[ $status == 2 ]] || fail "hex at 0x10000 gave $status"
  expect_err_has "File high.hex holds data up to 65537 bytes (0x10001), but the area FLASH holds 8192 bytes"
  { head -c 8192 big.bin; printf '\001'; } > odd.bin
  cli write "${s[@]}" --code odd.bin
  expect 2 "" "File odd.bin holds data up to 8193 bytes (0x2001), but the area FLASH holds 8192 bytes (0x2000); the data beyond it would not reach the chip."
  bytes 600 125 > ee.bin
  cli write "${s[@]}" --areas EEPROM --eeprom ee.bin; expect_err_has "but the area EEPROM holds 512 bytes (0x200)"
  expect_missing chip.state
  # Erased bytes beyond the area are no data: the image of a chip read back and padded still writes.
  { head -c 8192 big.bin; bytes 8192 377; } > padded.bin
  cli write "${s[@]}" --code padded.bin --areas FLASH; expect 0 "" ""
  cli verify "${s[@]}" --code padded.bin --areas FLASH; expect 0 "" ""
}

case_a_lost_or_repeated_reply_line_is_a_failure_over_a_pty() {
  printf 'x' > one.bin
  for fault in "--drop-reply-line 3" "--repeat-reply-line 3"; do
  s=(--device E2716 --port "$PWD/port" --quiet)
  for op in "read --code back.bin" "verify --code one.bin" blank; do
  read -ra fault_args <<<"$fault"; serve_sim "${fault_args[@]}"
  read -ra op_args <<<"$op"; cli "${op_args[@]}" "${s[@]}"; [[ $status == 1 ]] || fail "$fault $op gave $status"
  expect_err_has "Is not valid answer from programmer!"
  expect_err_has " values where 2048 were asked for."
  [[ ! -s $meta/stdout ]] || fail "$fault $op printed [$(cat "$meta/stdout")]"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
  done
  expect_missing back.bin
  done
}

case_a_shifted_or_endless_reply_is_a_failure_over_a_pty() {
  printf '\0\0' > one.bin
  for device in E27256 ATmega8 PIC16F84A; do
    s=(--device "$device" --port "$PWD/port" --areas CODE)
    for op in "read --code back.bin" "verify --code one.bin" blank; do
      serve_sim --drop-reply-line 5 --repeat-reply-line 10
      read -ra op_args <<<"$op"; cli "${op_args[@]}" "${s[@]}"; [[ $status == 1 ]] || fail "$device $op gave $status"
      expect_err_has "Is not valid answer from programmer!"
      expect_err_has "was due: a line of its reply was lost or repeated."
      kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
    done
    serve_sim --endless-reply
    cli read --code back.bin "${s[@]}"; [[ $status == 1 ]] || fail "$device endless read gave $status"
    expect_err_has "values asked for."
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
    expect_missing back.bin
  done
  serve_sim --noise-reply
  cli blank --device E2716 --port "$PWD/port" --timeout 1; [[ $status == 1 ]] || fail "noise gave $status"
  expect_err_has "Is not valid answer from programmer!"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
}

case_write_and_erase_stop_at_a_chip_that_is_not_the_device() {
  serve_sim
  s=(--device ATmega16 --port "$PWD/port" --quiet)
  bytes 64 0 > code.bin
  for op in "write --code code.bin --areas FLASH" erase; do
  read -ra op_args <<<"$op"; cli "${op_args[@]}" "${s[@]}"
  expect 1 "" "$(printf 'The chip answers with the signature 1E9307, but ATmega16 has the signature 1E9403: it is not the chosen device.\nGive --force to go on anyway.')"
  done
  cli write "${s[@]}" --code code.bin --areas FLASH --force --no-verify; expect 0 "" ""
  cli erase "${s[@]}" --force; expect 0 "" ""
  cli write --device ATmega8 --port "$PWD/port" --quiet --code code.bin --areas FLASH; expect 0 "" ""
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
}

case_write_verifies_what_the_chip_took() {
  s=(--device E2716 --port sim --quiet --sim-state chip.state)
  bytes 2048 0 > zero.bin; bytes 2048 125 > ones.bin
  cli write "${s[@]}" --code zero.bin; expect 0 "" ""
  # An EPROM cell only loses bits until it is erased: the second write does not take.
  cli write "${s[@]}" --code ones.bin; [[ $status == 3 ]] || fail "write over a programmed EPROM gave $status"
  [[ $(sed -n 1p "$meta/stdout") == "EPROM   Addres: 0000  Source: 55 <> Chip: 00" ]] || fail "listing [$(sed -n 1p "$meta/stdout")]"
  cli write "${s[@]}" --code ones.bin --no-verify; expect 0 "" ""
  cli verify "${s[@]}" --code zero.bin; expect 0 "" ""
}

case_outputs_that_are_not_regular_files_are_written_in_place() {
  printf 'ABC' > in.bin
  mkfifo pipe; cat pipe > from_pipe & reader=$!
  cli convert in.bin pipe --size 3; expect 0 "" ""
  wait "$reader"; expect_bytes from_pipe 'ABC'; [[ -p pipe ]] || fail "the FIFO was replaced"
  "$ZEMBRIX_BIN/zembrix-cli" convert in.bin - --size 3 > out.bin; expect_bytes out.bin 'ABC'
  "$ZEMBRIX_BIN/zembrix-cli" convert in.bin - --to hex --size 3 | cmp -s - <(printf ':0300000041424337\r\n:00000001FF') || fail "hex on stdout"
  "$ZEMBRIX_BIN/zembrix-cli" read --device E2716 --port sim --quiet --code - > chip.bin 2> err.txt || fail "read to stdout failed: $(cat err.txt)"
  [[ $(stat -c %s chip.bin) == 2048 ]] || fail "read to stdout gave $(stat -c %s chip.bin) bytes"
}

case_read_outputs_are_distinct_and_saved_together() {
  s=(--device AT90S2313 --port sim --quiet)
  cli read "${s[@]}" --code same.bin --eeprom same.bin; [[ $status == 2 ]] || fail "same path gave $status"
  expect_err_has "--code and --eeprom name the same file (same.bin)"
  cli read "${s[@]}" --code same.bin --eeprom ./same.bin; [[ $status == 2 ]] || fail "same file gave $status"
  expect_missing same.bin
  printf old > code.bin
  cli read "${s[@]}" --code code.bin --eeprom no/such/dir/ee.bin; [[ $status == 1 ]] || fail "unsavable eeprom gave $status"
  expect_bytes code.bin old
  [[ $(find . -mindepth 1 -maxdepth 1 | wc -l) == 1 ]] || fail "left: $(ls -A)"
}

case_inputs_that_cannot_be_images_or_catalogues_are_refused() {
  cli convert /dev/zero out.bin --from hex
  expect 1 "" 'Line 1 of "/dev/zero" is longer than 65536 characters: it is no Intel HEX text'
  printf 'just notes\r\n' > notes.hex
  cli convert notes.hex out.bin; expect 1 "" 'File "notes.hex" holds no Intel HEX record'
  expect_missing out.bin
  mkdir cat; mkfifo cat/pipe.chp
  printf '[Chip A]\nInitClass=TfrmEproms\nItemCaption=Chip A\n' > cat/a.chp
  cli devices --catalogue cat; [[ $status == 0 ]] || fail "devices gave $status"
  [[ $(cat "$meta/stdout") == "$(printf 'A\tChip A\tTfrmEproms\t')" ]] || fail "listed [$(cat "$meta/stdout")]"
  expect_err_has "pipe.chp"
  expect_err_has "it is not a regular file"
}

case_catalogue_and_size_problems_are_named() {
  cli devices --catalogue missing; expect 1 "" "Cannot read the catalogue directory missing: no such directory"
  mkdir cat
  # shellcheck disable=SC2016 # the catalogue writes hexadecimal numbers with a $
  printf '[Chip  W]\nInitClass=TfrmEproms\nItemCaption=W\n[Chip NoClass]\nItemCaption=N\n[Chip Wide]\nInitClass=TfrmEproms\nItemCaption=Wide\nArea_1_content=C|d\nArea_1_data=CODE,0,$1FFFFFFFF,8\n' > cat/a.chp
  cli devices --catalogue cat; [[ $status == 0 ]] || fail "devices gave $status"
  expect_err_has "[Chip NoClass] InitClass: The section has no InitClass: no device is made of it"
  expect_err_has "[Chip Wide] Area_1_data: '\$1FFFFFFFF' is not an address that fits the area"
  cli read --device W --port sim --quiet --catalogue cat; [[ $status == 2 ]] || fail "W gave $status"
  expect_err_has "No device W exists: the catalogue has no section [Chip W]"
  printf 'ab' > in.bin
  cli convert in.bin out.bin --size 134217726; expect 1 "" "Grid Too Large"; expect_missing out.bin
  cli read --help; grep -q "0: no time-out" "$meta/stdout" || fail "--timeout 0 is not documented"
}

case_the_trace_never_overwrites_an_image_and_its_write_errors_fail_the_run() {
  printf 'keep' > fw.bin
  s=(--device ATmega8 --port sim)
  cli write "${s[@]}" --code fw.bin --trace fw.bin
  expect 2 "" "--trace and --code name the same file (fw.bin): give the trace a file of its own"
  cli read "${s[@]}" --areas EEPROM --eeprom ./fw.bin --trace "$PWD/fw.bin"
  expect_err_has "--trace and --eeprom name the same file"
  expect_bytes fw.bin 'keep'
  # A usage error found after the device is open leaves no trace file behind.
  cli read "${s[@]}" --code back.bin --trace t.log --areas NOPE; [[ $status == 2 ]] || fail "unknown area gave $status"
  expect_missing t.log
  cli read "${s[@]}" --code back.bin --trace /dev/full; [[ $status == 1 ]] || fail "/dev/full gave $status"
  expect_err_has 'Cannot write file "/dev/full". No space left on device'
  cli read "${s[@]}" --code back.bin --trace t.log; [[ $status == 0 ]] || fail "a traced read gave $status"
  grep -q '^ *[0-9.]* TX ' t.log || fail "the trace holds no traffic"
}

case_fifos_and_endless_inputs_are_refused_before_they_block_or_fill_memory() {
  mkfifo in.fifo out.fifo
  s=(--device ATmega8 --port sim)
  # Each would block at start (a FIFO without a writer) or read without end (a device).
  for state in in.fifo /dev/zero; do
    cli read "${s[@]}" --code back.bin --sim-state "$state"; [[ $status == 1 ]] || fail "--sim-state $state gave $status"
    expect_err_has "is not a regular file (a FIFO, a device or a directory)"
  done
  cli read --device AT90S2313_ICP --port sim --code back.bin --sim-state in.fifo; expect_err_has "The chip state file in.fifo is not a regular file"
  timeout 10 "$ZEMBRIX_BIN/zembrix-sim" --link "$PWD/port" --state in.fifo 2> sim.err; [[ $? == 1 ]] || fail "zembrix-sim --state in.fifo"
  grep -qF "in.fifo is not a regular file" sim.err || fail "zembrix-sim said [$(cat sim.err)]"
  truncate -s 3G sparse.state
  cli read "${s[@]}" --code back.bin --sim-state sparse.state; expect_err_has "is larger than any such file can be"
  mkdir cat; cp "$ZEMBRIX_BIN/avr_socket.chp" cat/; truncate -s 3G cat/sparse.chp
  (ulimit -v 1000000; cli devices --catalogue cat); [[ $(cat "$meta/status") == 0 ]] || fail "devices gave $(cat "$meta/status")"
  expect_err_has "The catalogue file cat/sparse.chp is larger than any such file can be"
  # An image from a device is read only as far as an image goes, with the file's refusal.
  (ulimit -v 1000000; cli convert /dev/zero out.bin); expect 1 "" "File longer than 16 777 216 Byte!"
  # An output FIFO with no reader is found before the chip is read; with a reader it gets the image.
  cli read "${s[@]}" --code out.fifo; expect 2 "" "out.fifo is a FIFO that no program is reading: start its reader first, or name a file"
  cat out.fifo > got.bin & reader=$!
  sleep 0.3  # until the reader has the FIFO open
  cli read "${s[@]}" --code out.fifo; [[ $status == 0 ]] || fail "read into a read FIFO gave $status"
  wait "$reader"; [[ $(stat -c %s got.bin) == 8192 ]] || fail "the reader got $(stat -c %s got.bin) bytes"
}

case_waits_are_reported_as_they_were_and_timeout_sets_the_block_read_silence() {
  s=(--device E2716 --port "$PWD/port")
  serve_sim --no-answer
  cli blank "${s[@]}"; [[ $status == 1 ]] || fail "a silent board gave $status"
  expect_err_has "The programmer did not answer in 3 attempts, "
  expect_err_has " s in all."
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
  serve_sim --stalled-reply
  cli blank "${s[@]}" --timeout 1; [[ $status == 1 ]] || fail "a stalled reply gave $status"
  expect_err_has "The programmer did not answer within 1 s."
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
}

case_catalogue_files_without_sections_or_with_unusable_areas_are_reported() {
  printf 'Level1=Nothing here\n' > a.chp
  printf '[Chip X1]\nInitClass=TfrmEproms\nItemCaption=X1\nArea_1_content=C|x\nArea_1_data=CODE,zz,$$$,8x\n' > b.chp
  printf '[Chip X2]\nInitClass=TfrmEproms\nItemCaption=X2\nArea_1_content=C|x\nArea_1_data=CODE,0,255,0\n' > c.chp
  printf '[Chip X3]\nInitClass=TfrmEproms\nItemCaption=X3\nArea_1_content=C|x\n\n; starts below zero\nArea_1_data=CODE,-2,255,8\n' > d.chp
  cli devices --catalogue .; [[ $status == 0 ]] || fail "devices gave $status"
  expect_err_has "a.chp: The file holds no section: it adds no device or menu entry"
  expect_err_has "b.chp, line 5 [Chip X1] Area_1_data: 'zz' is not a valid integer value"
  expect_err_has "c.chp, line 5 [Chip X2] Area_1_data: The width of the area is 0 bits"
  expect_err_has "d.chp, line 7 [Chip X3] Area_1_data: "
}

case_a_signature_kept_in_the_sim_state_is_the_chips() {
  s=(--device ATmega8 --port sim --sim-state chip.state)
  cli read "${s[@]}" --code back.bin; [[ $status == 0 ]] || fail "first read gave $status"
  sed -i 's/^signature .*/signature 1E9403/' chip.state
  printf '\0\0' > fw.bin
  cli write "${s[@]}" --code fw.bin --areas FLASH
  expect_err_has "The chip answers with the signature 1E9403, but ATmega8 has the signature 1E9307"
  grep -q '^signature 1E9403' chip.state || fail "the stored signature was replaced: $(grep signature chip.state)"
}

run_case "$@"
