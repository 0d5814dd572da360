#!/usr/bin/env bash
# End-to-end cases of what scripts and people debugging use: text parameters from --set, the parameter
# listing, JSON results on stdout, and the time-stamped wire trace.
# shellcheck source=run_case.sh
source "$(dirname "${BASH_SOURCE[0]}")/run_case.sh"

case_set_gives_a_text_parameter_its_text() {
  dev=(--device PIC16F84A --port sim --quiet --sim-state chip.state)
  cli write "${dev[@]}" --areas ID --set ID=12AB; expect 0 "" ""
  cli read "${dev[@]}" --areas ID; [[ $(head -1 "$meta/stdout") == "ID : 12AB" ]] || fail "read back: $(head -1 "$meta/stdout")"
  cli write "${dev[@]}" --areas ID --set CP=Nonsense; expect 2 "" "The device has no parameter CP with the choice Nonsense"
  cli params --device PIC16F84A; [[ $status == 0 ]] || fail "params gave $status"
  [[ $(head -5 "$meta/stdout") == $'ID\tID\tID\ttext\n\t*1\tFFFF\nCP\tCode protection\tCONFIG\n\t*1\tOff\n\t2\tAll program memory' ]] || fail "params: $(head -5 "$meta/stdout")"
  cli params --device NoSuchChip; expect 2 "" "Unknown device: NoSuchChip"
  # A text that is not an ID is refused before anything is sent, in the socket and in circuit.
  cli write --device PIC16F84A --port sim --quiet --sim-state new.state --set ID=xyz; expect 2 "" "'xyz' is not a valid ID: use 1 to 4 hex digits"
  expect_missing new.state
  icp=(--device PIC16F84A_ICP --port sim --quiet --sim-state icp.state --areas ID)
  cli write "${icp[@]}" --set ID=xyz; [[ $status == 2 ]] || fail "in-circuit ID=xyz gave $status"
  cli write "${icp[@]}" --set ID=12AB; expect 0 "" ""
}

case_json_results_for_scripts() {
  dev=(--device ATmega8 --port sim --quiet --sim-state chip.state)
  check() { python3 -c "import json,sys; d=json.load(open('$meta/stdout')); assert $1, d" 2>&1 || fail "json: $1: $(cat "$meta/stdout")"; }
  cli devices --json; check "any(e['name']=='ATmega8' and e['menu']=='Atmel AVR > Socket > ATmega' and e['class']=='TfrmATMEL_AVR' for e in d)"
  cli params --device ATmega8 --json; check "d['device']=='ATmega8' and d['parameters'][0]['key']=='ID' and d['parameters'][0]['text'] and len(d['parameters'][1]['choices'])==3"
  printf '\001\002' > two.bin
  cli write "${dev[@]}" --areas FLASH --code two.bin --json; [[ $status == 0 ]] || fail "write gave $status"; check "d['result']=='ok' and d['areas'][0]['caption']=='FLASH' and d['bytes']==8192 and d['seconds']>=0"
  printf '\001\003' > other.bin
  cli verify "${dev[@]}" --areas FLASH --code other.bin --json; [[ $status == 3 ]] || fail "verify gave $status"; check "d['result']=='differences' and len(d['differences'])==1"
  cli read "${dev[@]}" --areas FLASH,EEPROM --json; check "d['result']=='ok' and d['bytes']==8704 and 'parameters' in d"
  cli read --device ATmega8 --port "$PWD/missing" --quiet --json; [[ $status == 1 ]] || fail "failed read gave $status"; check "d['result']=='failed' and 'Programmer not detected' in d['error']"
}

case_trace_writes_the_wire_and_the_lines() {
  cli blank --device ATmega8 --port sim --quiet --areas EEPROM --trace t.txt; expect 0 "Device is blank" ""
  grep -qE '^ +[0-9]+\.[0-9]{6} TX "S 3\\r"$' t.txt || fail "no family command in $(cat t.txt)"
  grep -qE '^ +[0-9]+\.[0-9]{6} RX ".*Zembrix' t.txt || fail "no identification in $(cat t.txt)"
  cli read --device AT90S2313_ICP --port sim --quiet --areas EEPROM --eeprom x.bin --trace -
  for line in DTR RTS BREAK CTS; do grep -qE "^ +[0-9.]+ $line [01]$" "$meta/stderr" || fail "no $line change traced"; done
  cli blank --device ATmega8 --port sim --quiet --trace no/such/dir/t.txt; [[ $status == 1 ]] || fail "unwritable trace gave $status"
}

case_texts_follow_the_users_language() {
  command -v localedef >/dev/null || exit 0
  mkdir loc; localedef -i en_US -f UTF-8 loc/en_US.UTF-8 2>/dev/null; localedef -i ru_RU -f UTF-8 loc/ru_RU.UTF-8 2>/dev/null
  printf ':0100000011EF\r\n' > bad.hex
  in_locale() { local l=$1; shift; LOCPATH=$PWD/loc LC_ALL=$l "$ZEMBRIX_BIN/zembrix-cli" "$@" 2>&1; }
  [[ $(in_locale C convert bad.hex o.bin | head -1) == 'Несовпадение контрольной суммы в HEX строке:'* ]] || fail "C: $(in_locale C convert bad.hex o.bin)"
  [[ $(in_locale en_US.UTF-8 convert bad.hex o.bin | head -1) == 'Checksum mismatch in the HEX line:'* ]] || fail "en: $(in_locale en_US.UTF-8 convert bad.hex o.bin)"
  truncate -s 16777217 big.bin
  [[ $(in_locale en_US.UTF-8 convert big.bin o.hex) == "File longer than 16,777,216 bytes!" ]] || fail "en: $(in_locale en_US.UTF-8 convert big.bin o.hex)"
  [[ $(in_locale ru_RU.UTF-8 convert missing.bin o.hex) == 'Невозможно открыть файл "missing.bin". '* ]] || fail "ru: $(in_locale ru_RU.UTF-8 convert missing.bin o.hex)"
  printf '\001\002' > two.bin; printf '\001\003' > other.bin
  in_locale C write --device ATmega8 --port sim --quiet --sim-state chip.state --areas FLASH --code two.bin >/dev/null
  [[ $(in_locale en_US.UTF-8 verify --device ATmega8 --port sim --quiet --sim-state chip.state --areas FLASH --code other.bin) == 'FLASH   Address: 0000  Source: 0301 <> Chip: 0201'* ]] || fail "en verify: $(in_locale en_US.UTF-8 verify --device ATmega8 --port sim --quiet --sim-state chip.state --areas FLASH --code other.bin)"
  [[ $(in_locale ru_RU.UTF-8 --help) == *'Использование: zembrix-cli [ПАРАМЕТРЫ] КОМАНДА'*'Команды:'* ]] || fail "ru help: $(in_locale ru_RU.UTF-8 --help)"
  # A device core's question: data beyond the area.
  head -c 9000 /dev/zero > long.bin
  [[ $(in_locale ru_RU.UTF-8 write --device ATmega8 --port sim --quiet --areas FLASH --code long.bin | head -1) == 'Файл long.bin содержит данные до 9000 '*'но область FLASH вмещает 8192 '* ]] || fail "ru area: $(in_locale ru_RU.UTF-8 write --device ATmega8 --port sim --quiet --areas FLASH --code long.bin)"
  [[ $(in_locale C write --device ATmega8 --port sim --quiet --areas FLASH --code long.bin | head -1) == 'File long.bin holds data up to 9000 '* ]] || fail "C area: $(in_locale C write --device ATmega8 --port sim --quiet --areas FLASH --code long.bin)"
  [[ $(in_locale ru_RU.UTF-8 devices --catalogue missing) == 'Не удаётся прочитать каталог устройств missing: такого каталога нет' ]] || fail "ru catalogue: $(in_locale ru_RU.UTF-8 devices --catalogue missing)"
  # Counted words take the language's plural form (Russian has three).
  counted() { LOCPATH=$PWD/loc LC_ALL=ru_RU.UTF-8 TEXTDOMAINDIR=$ZEMBRIX_BIN/locale ngettext -d zembrix "%s difference" "%s differences" "$1"; }
  if command -v ngettext >/dev/null; then
  [[ "$(counted 21) $(counted 3) $(counted 11)" == '%s различие %s различия %s различий' ]] || fail "ru plural: $(counted 21) $(counted 3) $(counted 11)"
  fi
  # Numbers for scripts stay in the C form whatever the language.
  [[ $(in_locale ru_RU.UTF-8 blank --device ATmega8 --port sim --quiet --areas EEPROM --json) == *'"seconds":0.'* ]] || fail "ru json: $(in_locale ru_RU.UTF-8 blank --device ATmega8 --port sim --quiet --areas EEPROM --json)"
}

run_case "$@"
