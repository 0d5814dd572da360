# End-to-end cases of the checks that keep a device command from reporting a wrong result as success:
# data that would not reach the chip, a chip that is not the chosen one, a write that did not take.
set(_zembrix_check_helpers [=[
bytes() { head -c "$1" /dev/zero | tr '\0' "\\$2"; }
serve_sim() { "$ZEMBRIX_BIN/zembrix-sim" --link "$PWD/port" "$@" > sim.out 2>&1 & sim_pid=$!; for _ in $(seq 200); do grep -q '^ready' sim.out && return 0; sleep 0.05; done; fail "zembrix-sim did not start: $(cat sim.out)"; }
]=])
function(zembrix_check_e2e NAME SCRIPT)
  zembrix_e2e(${NAME} "${_zembrix_check_helpers}${SCRIPT}")
endfunction()

zembrix_check_e2e(device_data_beyond_the_area_is_refused_before_anything_is_sent [=[
s="--device ATmega8 --port sim --sim-state chip.state"
head -c 65536 /dev/urandom > big.bin
for op in write verify; do
  cli $op $s --code big.bin
  expect 2 "" "File big.bin holds data up to 65536 bytes (0x10000), but the area FLASH holds 8192 bytes (0x2000); the data beyond it would not reach the chip."
done
printf ':020000040001F9\r\n:0100000055AA\r\n:00000001FF\r\n' > high.hex
cli write $s --code high.hex; [[ $status == 2 ]] || fail "hex at 0x10000 gave $status"
expect_err_has "File high.hex holds data up to 65538 bytes (0x10002), but the area FLASH holds 8192 bytes"
bytes 600 125 > ee.bin
cli write $s --areas EEPROM --eeprom ee.bin; expect_err_has "but the area EEPROM holds 512 bytes (0x200)"
expect_missing chip.state
# (the family exchanges the bytes of each word, so the byte at 0x10000 lands at 0x10001)
# Erased bytes beyond the area are no data: the image of a chip read back and padded still writes.
{ head -c 8192 big.bin; bytes 8192 377; } > padded.bin
cli write $s --code padded.bin --areas FLASH; expect 0 "" ""
cli verify $s --code padded.bin --areas FLASH; expect 0 "" ""
]=])

zembrix_check_e2e(a_lost_or_repeated_reply_line_is_a_failure_over_a_pty [=[
printf 'x' > one.bin
for fault in "--drop-reply-line 3" "--repeat-reply-line 3"; do
  s="--device E2716 --port $PWD/port"
  for op in "read --code back.bin" "verify --code one.bin" blank; do
    serve_sim $fault
    cli $op $s; [[ $status == 1 ]] || fail "$fault $op gave $status"
    expect_err_has "Is not valid answer from programmer!"
    expect_err_has " values where 2048 were asked for."
    [[ ! -s $meta/stdout ]] || fail "$fault $op printed [$(cat "$meta/stdout")]"
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
  done
  expect_missing back.bin
done
]=])
