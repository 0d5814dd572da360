#!/usr/bin/env bash
# Builds the ArduinoISP sketch that Debian ships among the Arduino examples, for an Arduino Uno
# (ATmega328P at 16 MHz), with avr-gcc against Debian's Arduino AVR core, without the IDE:
#   build_sketch.sh OUT_DIR        -> OUT_DIR/ArduinoISP.elf
# The sketch comes from the `arduino` package, downloaded (not installed) and unpacked into OUT_DIR.
set -euo pipefail
out=$(realpath -m "$1")
core=${ARDUINO_AVR_CORE:-/usr/share/arduino/hardware/arduino/avr}
mkdir -p "$out/deb" "$out/obj"
ino=$(find "$out/deb" -name ArduinoISP.ino -print -quit 2>/dev/null || true)
if [[ -z $ino ]]; then
  (cd "$out/deb" && apt-get download arduino >/dev/null)
  dpkg-deb -x "$out"/deb/arduino_*.deb "$out/deb/root"
  ino=$(find "$out/deb/root" -name ArduinoISP.ino -print -quit)
  [[ -n $ino ]] || { echo "build_sketch.sh: no ArduinoISP.ino in the arduino package" >&2; exit 1; }
fi

# The IDE declares every function of a sketch before its body; a header of the sketch's own definitions
# does the same here.
grep -E '^[A-Za-z_][A-Za-z0-9_ *]*\([^;]*\) *\{' "$ino" | sed 's/ *{.*$/;/' > "$out/obj/prototypes.h"

flags=(-mmcu=atmega328p -DF_CPU=16000000L -DARDUINO=10819 -DARDUINO_AVR_UNO -DARDUINO_ARCH_AVR -Os
  -ffunction-sections -fdata-sections -I"$core/cores/arduino" -I"$core/variants/standard"
  -I"$core/libraries/SPI/src")
cxx=(avr-g++ "${flags[@]}" -std=gnu++11 -fno-exceptions -fno-threadsafe-statics)
objects=()
for src in "$core"/cores/arduino/*.c; do
  objects+=("$out/obj/$(basename "$src").o")
  avr-gcc "${flags[@]}" -std=gnu11 -c "$src" -o "${objects[-1]}"
done
# WString.cpp needs a newer avr-libc than Debian's gcc-avr comes with, and the sketch uses no String.
for src in "$core"/cores/arduino/*.cpp "$core/libraries/SPI/src/SPI.cpp"; do
  [[ $(basename "$src") == WString.cpp ]] && continue
  objects+=("$out/obj/$(basename "$src").o")
  "${cxx[@]}" -c "$src" -o "${objects[-1]}"
done
objects+=("$out/obj/wiring_pulse.S.o")
avr-gcc "${flags[@]}" -x assembler-with-cpp -c "$core/cores/arduino/wiring_pulse.S" -o "${objects[-1]}"
objects+=("$out/obj/ArduinoISP.o")
"${cxx[@]}" -include Arduino.h -include "$out/obj/prototypes.h" -x c++ -c "$ino" -o "${objects[-1]}"
avr-gcc -mmcu=atmega328p -Os -Wl,--gc-sections -o "$out/ArduinoISP.elf" "${objects[@]}" -lm
