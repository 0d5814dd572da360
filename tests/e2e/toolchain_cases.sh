#!/usr/bin/env bash
# End-to-end cases with the files that toolchains write: tests/fixtures/avr holds one ATmega8 firmware
# as avr-gcc, avr-objcopy and srec_cat produce it (make_fixtures.sh rebuilds them). $FIX is that folder.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

FIX=$E2E_FIXTURES/avr

case_bin_and_hex_of_one_elf_program_the_same_chip() {
  dev=(--device ATmega8 --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --areas FLASH,EEPROM --code "$FIX/blink.hex" --eeprom "$FIX/blink.eep.hex"; expect 0 "" ""
  cli verify "${dev[@]}" --areas FLASH,EEPROM --code "$FIX/blink.bin" --eeprom "$FIX/blink.eep.bin"; expect 0 "" ""
  cli verify "${dev[@]}" --areas FLASH --code "$FIX/blink.bin" --byte-order high-first; [[ $status == 3 ]] || fail "high-first verify gave $status"
  cli read "${dev[@]}" --code out.bin --eeprom out.eep.bin; head -c 140 out.bin > head.bin; expect_same head.bin "$FIX/blink.bin"
  head -c 5 out.eep.bin > eep.bin; expect_same eep.bin "$FIX/blink.eep.bin"
  cli write "${dev[@]}" --areas FLASH --code out.bin; expect 0 "" ""; cli read "${dev[@]}" --code again.bin; expect_same out.bin again.bin
}

case_convert_byte_order_takes_toolchain_binaries() {
  cli convert "$FIX/blink.bin" words.hex --cell 16 --byte-order low-first --swap; expect 0 "" ""
  cli convert words.hex back.bin --cell 16 --byte-order low-first --swap; expect_same back.bin "$FIX/blink.bin"
  cli crc "$FIX/blink.hex" --model CRC-32 --cell 16 --swap; hex_crc=$(cat "$meta/stdout")
  cli crc "$FIX/blink.bin" --model CRC-32 --cell 16 --byte-order low-first; expect 0 "$hex_crc" ""
}

case_images_take_the_files_extent() {
  head -c 300001 /dev/urandom > big.bin; cp big.bin orig.bin
  cli convert big.bin big.bin; expect 0 "" ""; expect_same big.bin orig.bin
  cli convert "$FIX/blink.hex" flash.bin; expect_same flash.bin "$FIX/blink.bin"
  cli convert orig.bin small.bin --size 16; [[ $(stat -c %s small.bin) == 16 ]] || fail "--size 16 gave $(stat -c %s small.bin)"
  cli crc big.bin --model CRC-32; expect 0 "$(python3 -c 'import zlib,sys; print("%08X" % zlib.crc32(open("orig.bin","rb").read()))')" ""
  : > empty.bin; cli crc empty.bin --model CRC-32; expect 0 "$(python3 -c 'import zlib; print("%08X" % zlib.crc32(b"\xff"))')" ""
  cli crc big.bin --model CRC-32 --cell 16 --byte-order low-first; expect 0 "$(python3 -c 'import zlib; b=open("orig.bin","rb").read()+b"\xff"; print("%08X" % zlib.crc32(bytes(x for i in range(0,len(b),2) for x in (b[i+1],b[i]))))')" ""
}

case_dash_reads_standard_input_of_any_format() {
  cli crc "$FIX/blink.hex" --model CRC-32; want=$(cat "$meta/stdout")
  "$ZEMBRIX_BIN/zembrix-cli" crc - --model CRC-32 < "$FIX/blink.hex" > a.txt; [[ $(cat a.txt) == "$want" ]] || fail "redirected HEX: $(cat a.txt)"
  # shellcheck disable=SC2002 # a pipe, unlike a redirected file, cannot be measured or sought
  cat "$FIX/blink.hex" | "$ZEMBRIX_BIN/zembrix-cli" crc - --model CRC-32 > b.txt; [[ $(cat b.txt) == "$want" ]] || fail "piped HEX: $(cat b.txt)"
  # shellcheck disable=SC2002
  cat "$FIX/blink.bin" | "$ZEMBRIX_BIN/zembrix-cli" crc - --model CRC-32 > c.txt; [[ $(cat c.txt) == "$want" ]] || fail "piped binary: $(cat c.txt)"
  # shellcheck disable=SC2002
  cat "$FIX/blink.hex" | "$ZEMBRIX_BIN/zembrix-cli" convert - flash.bin; expect_same flash.bin "$FIX/blink.bin"
}

case_hex_text_after_the_checksum_is_not_read() {
  printf ':0400000001020304F2 ; boot vector\r\n:00000001FF\r\n' > note.hex; cli convert note.hex out.bin; expect 0 "" ""; expect_bytes out.bin '\001\002\003\004'
}

case_every_toolchain_format_gives_one_image() {
  for f in blink.hex blink.s19 blink.s28 blink.s37 blink.srec blink.elf; do
  cli convert "$FIX/$f" "$f.bin"; expect 0 "" ""; expect_same "$f.bin" "$FIX/blink.bin"
  cp "$FIX/$f" noname; cli convert noname "$f.by-content.bin"; expect_same "$f.by-content.bin" "$FIX/blink.bin"
  done
  cli convert "$FIX/blink.hex" out.txt --to srec; expect 0 "" ""
  srec_cat out.txt -motorola -o theirs.bin -binary || fail srec_cat; expect_same theirs.bin "$FIX/blink.bin"
  cli convert "$FIX/blink.hex" high.s37 --base 0x1000000; srec_cat high.s37 -motorola -offset -0x1000000 -o high.bin -binary || fail srec_cat; expect_same high.bin "$FIX/blink.bin"
  cli convert "$FIX/blink.hex" out.elf; expect_err_has "ELF files are read, not written"; [[ $status == 2 ]] || fail "ELF output gave $status"
}

case_elf_programs_flash_and_eeprom() {
  dev=(--device ATmega8 --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --areas FLASH,EEPROM --code "$FIX/blink.elf" --eeprom "$FIX/blink.elf"; expect 0 "" ""
  cli verify "${dev[@]}" --areas FLASH,EEPROM --code "$FIX/blink.hex" --eeprom "$FIX/blink.eep.hex"; expect 0 "" ""
  cli read "${dev[@]}" --code out.elf; [[ $status == 2 ]] || fail "reading into an ELF file gave $status"
}

run_case "$@"
