# End-to-end cases with the files that toolchains write: tests/fixtures/avr holds one ATmega8 firmware
# as avr-gcc, avr-objcopy and srec_cat produce it (make_fixtures.sh rebuilds them). $FIX is that folder.
function(zembrix_toolchain_e2e NAME SCRIPT)
  zembrix_e2e(${NAME} "FIX=${PROJECT_SOURCE_DIR}/tests/fixtures/avr\n${SCRIPT}")
endfunction()

zembrix_toolchain_e2e(bin_and_hex_of_one_elf_program_the_same_chip [=[
  dev="--device ATmega8 --port sim --sim-state chip.state"
  cli write $dev --areas FLASH,EEPROM --code "$FIX/blink.hex" --eeprom "$FIX/blink.eep.hex"; expect 0 "" ""
  cli verify $dev --areas FLASH,EEPROM --code "$FIX/blink.bin" --eeprom "$FIX/blink.eep.bin"; expect 0 "" ""
  cli verify $dev --areas FLASH --code "$FIX/blink.bin" --byte-order high-first; [[ $status == 3 ]] || fail "high-first verify gave $status"
  cli read $dev --code out.bin --eeprom out.eep.bin; head -c 140 out.bin > head.bin; expect_same head.bin "$FIX/blink.bin"
  head -c 5 out.eep.bin > eep.bin; expect_same eep.bin "$FIX/blink.eep.bin"
  cli write $dev --areas FLASH --code out.bin; expect 0 "" ""; cli read $dev --code again.bin; expect_same out.bin again.bin
]=])
zembrix_toolchain_e2e(convert_byte_order_takes_toolchain_binaries [=[
  cli convert "$FIX/blink.bin" words.hex --cell 16 --byte-order low-first --swap; expect 0 "" ""
  cli convert words.hex back.bin --cell 16 --byte-order low-first --swap; expect_same back.bin "$FIX/blink.bin"
  cli crc "$FIX/blink.hex" --model CRC-32 --cell 16 --swap; hex_crc=$(cat "$meta/stdout")
  cli crc "$FIX/blink.bin" --model CRC-32 --cell 16 --byte-order low-first; expect 0 "$hex_crc" ""
]=])
zembrix_toolchain_e2e(images_take_the_files_extent [=[
  head -c 300001 /dev/urandom > big.bin; cp big.bin orig.bin
  cli convert big.bin big.bin; expect 0 "" ""; expect_same big.bin orig.bin
  cli convert "$FIX/blink.hex" flash.bin; expect_same flash.bin "$FIX/blink.bin"
  cli convert orig.bin small.bin --size 16; [[ $(stat -c %s small.bin) == 16 ]] || fail "--size 16 gave $(stat -c %s small.bin)"
  cli crc big.bin --model CRC-32; expect 0 "$(python3 -c 'import zlib,sys; print("%08X" % zlib.crc32(open("orig.bin","rb").read()))')" ""
]=])
zembrix_toolchain_e2e(dash_reads_standard_input_of_any_format [=[
  cli crc "$FIX/blink.hex" --model CRC-32; want=$(cat "$meta/stdout")
  "$ZEMBRIX_BIN/zembrix-cli" crc - --model CRC-32 < "$FIX/blink.hex" > a.txt; [[ $(cat a.txt) == "$want" ]] || fail "redirected HEX: $(cat a.txt)"
  cat "$FIX/blink.hex" | "$ZEMBRIX_BIN/zembrix-cli" crc - --model CRC-32 > b.txt; [[ $(cat b.txt) == "$want" ]] || fail "piped HEX: $(cat b.txt)"
  cat "$FIX/blink.bin" | "$ZEMBRIX_BIN/zembrix-cli" crc - --model CRC-32 > c.txt; [[ $(cat c.txt) == "$want" ]] || fail "piped binary: $(cat c.txt)"
  cat "$FIX/blink.hex" | "$ZEMBRIX_BIN/zembrix-cli" convert - flash.bin; expect_same flash.bin "$FIX/blink.bin"
]=])
zembrix_toolchain_e2e(hex_text_after_the_checksum_is_not_read [=[
  printf ':0400000001020304F2 ; boot vector\r\n:00000001FF\r\n' > note.hex; cli convert note.hex out.bin; expect 0 "" ""; expect_bytes out.bin '\001\002\003\004'
]=])
