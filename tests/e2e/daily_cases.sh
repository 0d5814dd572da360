#!/usr/bin/env bash
# End-to-end cases of the command line in daily use: what a write or verify acts on, settings changed
# where they stand on the chip, and data the memory cannot hold.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

bytes() { head -c "$1" /dev/zero | tr '\0' "\\$2"; }

case_write_acts_on_the_areas_it_is_given_data_for() {
  s=(--device ATmega8 --port sim --quiet --sim-state chip.state)
  head -c 402 /dev/urandom > blink.bin; bytes 512 125 > ee.bin
  # Each mismatch between areas and files is a usage error, found before the chip is touched.
  while IFS='|' read -r op args text; do
    read -ra op_args <<<"$args"
    cli "$op" "${s[@]}" "${op_args[@]}"
    [[ $status == 2 ]] || fail "$op $args gave $status"
    expect_err_has "$text"
  done <<'CASES'
write||Nothing to write: give --code FILE, --eeprom FILE or --set KEY=CHOICE
verify||Nothing to verify: give --code FILE, --eeprom FILE or --set KEY=CHOICE
write|--areas FLASH,EEPROM --code blink.bin|The area EEPROM is to be written, but no file is given for it: give --eeprom FILE
verify|--areas FLASH,EEPROM --code blink.bin|The area EEPROM is to be verified, but no file is given for it
write|--areas EEPROM --code blink.bin|--code blink.bin gives the program memory, but --areas leaves out every program memory area
read|--areas EEPROM --code out.bin|--code out.bin gives the program memory, but --areas leaves out every program memory area
write|--areas FLASH --code blink.bin --set LB=2|--set LB changes the area LOCKBITS, which --areas leaves out
CASES
  expect_missing chip.state; expect_missing out.bin
  cli write --device E2764 --port sim --quiet --eeprom ee.bin; [[ $status == 2 ]] || fail "EEPROM file for an EPROM gave $status"
  expect_err_has "--eeprom ee.bin is for the data EEPROM, but the device has no data EEPROM area"
  # The natural commands: each writes what it was given and leaves the rest of the chip alone.
  cli write "${s[@]}" --eeprom ee.bin; expect 0 "" ""
  cli write "${s[@]}" --code blink.bin; expect 0 "" ""
  cli verify "${s[@]}" --code blink.bin --eeprom ee.bin; expect 0 "" ""
  cli read "${s[@]}" --eeprom back.bin; expect_same ee.bin back.bin
}

case_set_on_a_readable_fuse_area_keeps_the_chips_other_keys() {
  s=(--device ATmega328P_ICP --port sim --quiet --sim-state chip.state)
  cli write "${s[@]}" --set BOOTSZ=4; expect 0 "" ""
  cli write "${s[@]}" --set EESAVE=Programmed --trace trace.txt; expect 0 "" ""
  cli read "${s[@]}" --areas HFUSE
  for line in "BOOTSZ (boot section size): 11 256 words, boot section from \$3F00" \
    "EESAVE (EEPROM kept through chip erase): Programmed" "SPIEN (serial programming enabled): Programmed"; do
    grep -qxF "$line" "$meta/stdout" || fail "no [$line] in [$(cat "$meta/stdout")]"
  done
  cli verify "${s[@]}" --set EESAVE=Programmed; expect 0 "" ""
  cli verify "${s[@]}" --set EESAVE=Unprogrammed; [[ $status == 3 ]] || fail "verify of another choice gave $status"
  # The safety rules judge the result: a lock-out still needs its flag.
  cli write "${s[@]}" --set RSTDISBL=Programmed; [[ $status == 2 ]] || fail "RSTDISBL gave $status"
  expect_err_has "Give --force-fuses to go on anyway."
  # Fuses the programmer cannot give back still need every key, and the refusal names the missing ones.
  cli write --device ATmega8 --port sim --quiet --set CKSEL=2; [[ $status == 2 ]] || fail "unreadable fuses gave $status"
  expect_err_has "    RSTDISBL (External reset: Enabled)"
  grep -q 'CKSEL' "$meta/stderr" && fail "the chosen key is listed: $(cat "$meta/stderr")"
}

case_words_wider_than_the_memory_are_refused_before_anything_is_sent() {
  s=(--device PIC16F84A_ICP --port sim --quiet --sim-state chip.state)
  # Words 4000, 3001, FFFF and FFF0 (low byte first, as the PIC's HEX files are).
  printf ':0800000000400130FFFFF0FF9A\r\n:00000001FF\r\n' > wide.hex
  for op in write verify; do
    cli "$op" "${s[@]}" --code wide.hex --trace "$op.trace"
    # The adapter's lines were set idle when the device opened, and nothing more.
    grep -q ' CTS ' "$op.trace" && fail "$op read from the chip: $(cat "$op.trace")"
    expect 2 "" "File wide.hex holds 2 words wider than the 14-bit words of the area FLASH (above 3FFF), at 0000 (4000), 0003 (FFF0). The chip's words cannot hold the bits above, so a write would lose them and a verify fail; FFFF is taken as erased."
  done
  # FFFF is what tools write for unused words: taken as the erased 3FFF.
  printf ':06000000FF3F0130FFFF8D\r\n:00000001FF\r\n' > erased.hex
  cli write "${s[@]}" --code erased.hex; expect 0 "" ""
  cli verify "${s[@]}" --code erased.hex; expect 0 "" ""
}

case_summary_and_progress_as_a_user_sees_them() {
  s=(--device ATmega8 --port sim --sim-state chip.state)
  head -c 402 /dev/urandom > blink.bin
  # Known bytes where the verify below changes three, so that it always finds the two words it changes.
  printf '\252\252\252' | dd of=blink.bin bs=1 seek=10 conv=notrunc 2>/dev/null
  # Through a pipe: the summary alone, no control characters.
  cli write "${s[@]}" --code blink.bin; [[ $status == 0 ]] || fail "write gave $status"
  [[ $(cat "$meta/stdout") == "" ]] || fail "stdout [$(cat "$meta/stdout")]"
  grep -qxE 'ATmega8 on sim: wrote FLASH 402 bytes, verified, [0-9]+\.[0-9] s' "$meta/stderr" || fail "summary [$(cat "$meta/stderr")]"
  [[ $(wc -l < "$meta/stderr") == 1 ]] || fail "more than the summary: [$(cat "$meta/stderr")]"
  # Three bytes changed touch two words.
  printf '\001\002\003' | dd of=blink.bin bs=1 seek=10 conv=notrunc 2>/dev/null
  cli verify "${s[@]}" --code blink.bin; [[ $status == 3 ]] || fail "verify gave $status"
  [[ $(grep -c 'Addres' "$meta/stdout") == 2 ]] || fail "listing [$(cat "$meta/stdout")]"
  grep -qxE 'ATmega8 on sim: verified FLASH 402 bytes, 2 differences, [0-9.]+ s' "$meta/stderr" || fail "summary [$(cat "$meta/stderr")]"
  cli erase "${s[@]}" --quiet; expect 0 "" ""
  # --progress=json: one object a line on stderr, the result as --json on stdout.
  cli write "${s[@]}" --code blink.bin --progress=json; [[ $status == 0 ]] || fail "json write gave $status"
  grep -vxE '\{"operation":"(write|verify)","area":"FLASH","done":[0-9]+,"total":8192,"elapsed":[0-9.]+\}' "$meta/stderr" && fail "not a progress line"
  grep -qF '{"operation":"verify","area":"FLASH","done":8192,"total":8192,' "$meta/stderr" || fail "no verify to its end: $(tail -1 "$meta/stderr")"
  grep -qE '^\{"operation":"write","device":"ATmega8","result":"ok",' "$meta/stdout" || fail "result [$(cat "$meta/stdout")]"
  # On a terminal: the bar with bytes, percentage and time left, redrawn in place, then the summary.
  command -v script >/dev/null || return 0
  script -qec "$(printf '%q ' "$ZEMBRIX_BIN/zembrix-cli" write "${s[@]}" --code blink.bin --eeprom blink.bin)" /dev/null > tty.out
  tr '\r' '\n' < tty.out > tty.lines
  grep -qE '^Writing FLASH \[#+ *\] +[0-9]+% [0-9]+/8192 bytes, [0-9]+:[0-9]{2} left' tty.lines || fail "no bar: $(cat -v tty.out | head -c 400)"
  grep -qE '^Verifing EEPROM \[#{30}\] 100% 512/512 bytes' tty.lines || fail "no EEPROM bar to its end"
  grep -qxE 'ATmega8 on sim: wrote FLASH 402 bytes, EEPROM 402 bytes, verified, [0-9.]+ s' tty.lines || fail "no summary: $(tail -c 300 tty.out | cat -v)"
}

case_port_settings_and_a_board_at_another_speed() {
  for bad in "--baud 1234" "--parity Sometimes" "--data-bits 9" "--stop-bits 3" "--flow xon"; do
    read -ra bad_args <<<"$bad"
    cli read --device E2716 --port sim "${bad_args[@]}"; [[ $status == 2 ]] || fail "$bad gave $status"
    expect_err_has "${bad_args[0]} ${bad_args[1]} is not a setting of the port; take one of"
  done
  serve_sim --baud 115200
  cli read --device E2716 --port "$PWD/port" --quiet --code out.bin; [[ $status == 1 ]] || fail "9600 gave $status"
  expect_err_has "Nothing answered on $PWD/port at 9600/None/1/8, flow control Zembrix (CTS,DTR). If the board is set to another speed, give it with --baud"
  cli read --device E2716 --port "$PWD/port" --quiet --code out.bin --baud 115200 --parity none --data-bits 8 --stop-bits 1 --flow zembrix
  [[ $status == 0 ]] || fail "115200 gave $status: $(cat "$meta/stderr")"
  [[ $(stat -c %s out.bin) == 2048 ]] || fail "read $(stat -c %s out.bin) bytes"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
}

case_the_catalogue_follows_the_program_or_its_absence_is_said() {
  # A copy of the program with no catalogue beside it, nor in the data directories it looks at.
  mkdir -p tree/bin home data; cp "$ZEMBRIX_BIN/zembrix-cli" tree/bin/
  [[ -e /usr/local/share/zembrix/devices ]] && return 0  # the configured prefix would have one
  run_alone() { HOME=$PWD/home XDG_DATA_HOME=$PWD/home XDG_DATA_DIRS=$PWD/data tree/bin/zembrix-cli "$@" >"$meta/stdout" 2>"$meta/stderr"; status=$?; }
  for args in "devices" "params --device ATmega8" "read --device ATmega8 --port sim"; do
    read -ra words <<<"$args"
    run_alone "${words[@]}"; [[ $status == 1 ]] || fail "$args gave $status"
    expect_err_has "No device catalogue found: none of these directories holds a *.chp file:"
    expect_err_has "    $PWD/tree/share/zembrix/devices"
    expect_err_has "    $PWD/data/zembrix/devices"
  done
  # Installed as a tree (bin/ beside share/zembrix/devices), wherever the tree was put.
  mkdir -p tree/share/zembrix/devices; cp "$ZEMBRIX_BIN"/*.chp tree/share/zembrix/devices/
  mv tree moved
  HOME=$PWD/home XDG_DATA_HOME=$PWD/home XDG_DATA_DIRS=$PWD/data moved/bin/zembrix-cli devices > list.txt || fail "moved tree: devices failed"
  grep -q $'^ATmega8\tATmega8\t' list.txt || fail "moved tree lists [$(head -3 list.txt)]"
}

case_several_ports_at_once_one_board_faulty() {
  serve() { rm -f "$1.out"; "$ZEMBRIX_BIN/zembrix-sim" --link "$PWD/$1" "${@:2}" > "$1.out" 2>&1 & pids+=($!); }
  pids=(); serve p1; serve p2; serve p3 --no-answer
  for p in p1 p2 p3; do wait_ready "$p.out" || fail "$p did not start"; done
  head -c 2048 /dev/urandom > img.bin
  printf '# the line\n%s\n\n  %s\n' "$PWD/p2" "$PWD/p3" > ports.txt
  cli write --device E2716 --port "$PWD/p1" --ports ports.txt --code img.bin
  [[ $status == 1 ]] || fail "a failed board gave $status"
  table=$(cat "$meta/stdout")
  for row in "p1 +- +ok +2048 +[0-9.]+ s" "p2 +- +ok +2048 +[0-9.]+ s" "p3 +- +failed +- +[0-9.]+ s"; do
    grep -qE "^$PWD/$row\$" <<<"$table" || fail "no row [$row] in [$table]"
  done
  [[ $(head -1 <<<"$table") == "PORT"*"SIGNATURE"*"RESULT"*"BYTES"*"TIME" ]] || fail "heading [$(head -1 <<<"$table")]"
  grep -qE "^$PWD/p1: E2716 on $PWD/p1: wrote EPROM 2048 bytes, verified, " "$meta/stderr" || fail "p1's log [$(cat "$meta/stderr")]"
  grep -qF "$PWD/p3: Programmer not detected" "$meta/stderr" || fail "p3's log [$(cat "$meta/stderr")]"
  grep -vE "^$PWD/p[123]: " "$meta/stderr" && fail "a line without its port"
  for p in p1 p2; do cli read --device E2716 --port "$PWD/$p" --quiet --code "$p.bin"; expect_same img.bin "$p.bin"; done
  # The worst result decides: one board with differences, the other as written.
  head -c 2048 /dev/urandom > other.bin
  cli verify --device E2716 --port "$PWD/p1" --port "$PWD/p2" --code img.bin --json
  [[ $status == 0 ]] || fail "verify of both gave $status"
  python3 -c "import json,sys; d=json.load(open('$meta/stdout')); assert [r['port'] for r in d]==['$PWD/p1','$PWD/p2'] and all(r['result']=='ok' for r in d), d" || fail "json [$(cat "$meta/stdout")]"
  cli write --device E2716 --port "$PWD/p2" --quiet --code other.bin --no-verify
  cli verify --device E2716 --port "$PWD/p1" --port "$PWD/p2" --code img.bin; [[ $status == 3 ]] || fail "differences gave $status"
  grep -qE "^$PWD/p2: EPROM +Addres: " "$meta/stdout" || fail "p2's listing is not under its port"
  # One port twice, by two names, is a usage error before any board is touched.
  cli write --device E2716 --port p1 --port "$PWD/p1" --code img.bin
  expect 2 "" "The port $PWD/p1 is given twice (as p1): each board needs a port of its own"
  kill "${pids[@]}"; wait 2>/dev/null
  cli ports; [[ $status == 0 ]] || fail "ports gave $status"
}

run_case "$@"
