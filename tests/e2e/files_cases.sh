#!/usr/bin/env bash
# End-to-end cases of the file commands: models, crc and convert.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

case_models_lists_the_seven_in_order() {
  cli models; expect 0 "$(printf 'CRC-16 standart\tWidth=16 Poly=00008005 Init=00000000 RefIn=false RefOut=false XorOut=00000000\nLHA\tWidth=16 Poly=00004003 Init=0000FFFF RefIn=false RefOut=false XorOut=00000000\nCRC-16/CITT\tWidth=16 Poly=00001021 Init=0000FFFF RefIn=false RefOut=false XorOut=00000000\nXMODEM\tWidth=16 Poly=00008408 Init=00000000 RefIn=true RefOut=true XorOut=00000000\nARC\tWidth=16 Poly=00008005 Init=00000000 RefIn=true RefOut=true XorOut=00000000\nCRC-32\tWidth=32 Poly=04C11DB7 Init=FFFFFFFF RefIn=true RefOut=true XorOut=FFFFFFFF\nCRC-32 reverse\tWidth=32 Poly=DB710641 Init=FFFFFFFF RefIn=true RefOut=true XorOut=FFFFFFFF')" ""
}

case_crc_check_values() {
  printf 123456789 > d.bin; for m in "CRC-16 standart:FEE8" LHA:C7ED CRC-16/CITT:29B1 XMODEM:0C73 ARC:BB3D CRC-32:CBF43926 "CRC-32 reverse:E07E661E"; do cli crc d.bin --model "${m%:*}" --size 9; expect 0 "${m#*:}" ""; done
}

case_crc_image_is_the_file_unless_sized() {
  printf 123456789 > d.bin; cli crc d.bin --model CRC-32; expect 0 CBF43926 ""; printf ':0400000001020304F2\r\n:00000001FF\r\n' > in.hex; printf '\001\002\003\004' > raw.bin; cli crc in.hex --model CRC-32; expect 0 "$("$ZEMBRIX_BIN/zembrix-cli" crc raw.bin --model CRC-32)" ""; cli crc d.bin --model CRC-32 --size 256; expect 0 "$(printf 123456789 | cat - <(head -c 247 /dev/zero | tr '\0' '\377') > e.bin; "$ZEMBRIX_BIN/zembrix-cli" crc e.bin --model CRC-32)" ""
}

case_crc_of_an_empty_range_is_the_models_start_value() {
  printf 123456789 > d.bin; for m in CRC-32:00000000 LHA:FFFF "CRC-32 reverse:00000000"; do cli crc d.bin --model "${m%:*}" --range 9-2; expect 0 "${m#*:}" ""; done
}

case_crc_range_counts_cells_from_base() {
  printf 123456789 > d.bin; cli crc d.bin --model CRC-32 --size 16 --base "\$100" --range 0x100-264; expect 0 CBF43926 ""; cli crc d.bin --model ARC --size 16 --cell 16 --range 0-3; expect 0 "$(printf 12345678 > p.bin; "$ZEMBRIX_BIN/zembrix-cli" crc p.bin --model ARC --size 8)" ""
}

case_crc_of_hex_input_uses_the_hex_loader() {
  printf ':0400000001020304F2\r\n:00000001FF\r\n' > in.HEX; printf '\001\002\003\004' > raw.bin; cli crc in.HEX --model CRC-32 --size 4; expect 0 "$("$ZEMBRIX_BIN/zembrix-cli" crc raw.bin --model CRC-32 --size 4)" ""; cli crc in.HEX --from bin --model XMODEM --size 4; expect 0 "$(head -c 4 in.HEX > h.bin; "$ZEMBRIX_BIN/zembrix-cli" crc h.bin --model XMODEM --size 4)" ""
}

case_crc_usage_errors_exit_2() {
  printf 1 > d.bin; for bad in "--model Nope" "--model ARC --size 12x" "--model ARC --size 0" "--model ARC --range 5" "--model ARC --base 0x10 --range 0-4" "--model ARC --cell 12" "--model ARC --from txt"; do read -ra bad_args <<<"$bad"; cli crc d.bin "${bad_args[@]}"; [[ $status == 2 ]] || fail "$bad gave $status"; done; cli crc d.bin --model ARC --size "\$1x"; expect_err_has "'\$1x' is not a valid integer value"; cli; [[ $status == 2 ]] || fail "no command gave $status"
}

case_convert_bin_to_hex_and_back() {
  printf '\000\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017\020\021\022\023' > in.bin; cli convert in.bin out.hex --size 20; expect 0 "" ""; expect_bytes out.hex ':10000000000102030405060708090A0B0C0D0E0F78\r\n:0400100010111213A6\r\n:00000001FF'; cli convert out.hex back.bin --size 1; expect 0 "" ""; expect_same in.bin back.bin
}

case_convert_follows_the_hex_base_and_grows() {
  printf ':020000040001F9\r\n:02000000ABCD86\r\n' > in.hex; cli convert in.hex out.bin --size 4; expect 0 "" ""; [[ $(stat -c %s out.bin) == 65538 ]] || fail "size $(stat -c %s out.bin)"; [[ $(tail -c 2 out.bin | od -An -tx1 | tr -d ' ') == abcd ]] || fail "tail"
}

case_convert_base_sets_hex_addresses() {
  printf '\001\002' > in.bin; cli convert in.bin out.hex --size 2 --base 0xFFFF; expect 0 "" ""; expect_bytes out.hex ':01FFFF000100\r\n:020000040001F9\r\n:0100000002FD\r\n:00000001FF'
}

case_convert_swap_exchanges_on_load_and_save() {
  printf ':0400000001020304F2\r\n:00000001FF' > in.hex; cli convert in.hex out.bin --size 4 --cell 16 --swap; expect 0 "" ""; expect_bytes out.bin '\002\001\004\003'; cli convert out.bin again.hex --size 4 --cell 16 --swap; expect_same in.hex again.hex; cli convert in.hex plain.bin --size 4 --swap; expect_bytes plain.bin '\001\002\003\004'
}

case_convert_explicit_formats_override_extensions() {
  printf 'AB' > in.hex; cli convert in.hex out.txt --from bin --to hex --size 2; expect 0 "" ""; expect_bytes out.txt ':0200000041427B\r\n:00000001FF'; cli convert out.txt copy.hex --from hex --to bin --size 2; expect_bytes copy.hex AB
}

case_convert_refused_load_keeps_the_output() {
  printf keep > out.bin; cp out.bin before.bin; printf ':0100000011EE\r\n:0100010022DD\r\n' > bad.hex; cli convert bad.hex out.bin; expect 1 "" "$(printf 'Несовпадение контрольной суммы в HEX строке:\n:0100010022DD\nCRC=DC\nLine 2 of the file.')"; expect_same out.bin before.bin; printf ':0100000011EE\r\n:020000040100F9\r\n:0100000022DD\r\n' > wide.hex; cli convert wide.hex out.bin; expect 1 "" "File longer than 16 777 216 Byte!"; expect_same out.bin before.bin; truncate -s 16777217 big.bin; cli convert big.bin new.hex; expect 1 "" "File longer than 16 777 216 Byte!"; expect_missing new.hex; printf ':00000006FA\n' > type.hex; cli convert type.hex new.bin; expect 1 "" "$(printf 'Unknown record type 06 in HEX line 1:\n:00000006FA')"; expect_missing new.bin
}

case_convert_file_errors_exit_1() {
  cli convert missing.bin out.hex; expect 1 "" 'Cannot open file "missing.bin". No such file or directory'; mkdir d; cli convert d out.hex; expect 1 "" 'Cannot open file "d". Is a directory'; printf x > in.bin; cli convert in.bin d; expect 1 "" 'Cannot create file "d". Is a directory'; cli convert in.bin no/such/out.hex; expect 1 "" 'Cannot create file "no/such/out.hex". No such file or directory'; [[ $(find . -mindepth 1 -maxdepth 1 | wc -l) == 2 ]] || fail "left: $(ls -A)"
}

case_convert_failing_half_way_keeps_the_old_file() {
  head -c 3000000 /dev/zero > in.bin; printf old > out.hex; (ulimit -f 1000; cli convert in.bin out.hex --size 3000000); expect 1 "" 'Cannot write file "out.hex". File too large'; expect_bytes out.hex old; [[ $(find . -mindepth 1 -maxdepth 1 | wc -l) == 2 ]] || fail "left: $(ls -A)"
}

case_convert_reads_pipes() {
  printf ':0400000001020304F2\r\n:00000001FF\r\n' | cli convert /dev/stdin out.bin --from hex --size 4; expect 0 "" ""; expect_bytes out.bin '\001\002\003\004'; printf 'xyz' | cli convert /dev/stdin out.hex --size 3; expect_bytes out.hex ':0300000078797A92\r\n:00000001FF'; head -c 16777217 /dev/zero | cli convert /dev/stdin big.hex; expect 1 "" "File longer than 16 777 216 Byte!"; expect_missing big.hex
}

case_convert_agrees_with_srec_cat() {
  command -v srec_cat >/dev/null || exit 0; head -c 200000 /dev/urandom > in.bin; cli convert in.bin out.hex --size 200000; expect 0 "" ""; srec_cat out.hex -intel -o check.bin -binary || fail srec_cat; expect_same in.bin check.bin; srec_cat in.bin -binary -offset 0x12345 -o theirs.hex -intel -obs=16 || fail srec_cat; cli convert theirs.hex mine.bin --size 1; tail -c +$((0x12345 + 1)) mine.bin > tail.bin; expect_same in.bin tail.bin
}

run_case "$@"
