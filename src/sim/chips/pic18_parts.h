// The PIC18F K-series parts the in-circuit model can be, as their programming documents give them: memory
// sizes, the device ID, the write buffer, how the part enters programming mode from an adapter whose MCLR
// line only switches between ground and the supply, the configuration bytes (implemented bits and erased
// values, from gputils' device data) and how long each self-timed cycle may last.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

inline constexpr int kPic18ConfigBytes = 14;  // 300000h-30000Dh

struct Pic18Part {
  std::string_view name;
  std::int32_t code_bytes;
  std::int32_t eeprom_bytes;
  // DEVID2:DEVID1 at 3FFFFFh:3FFFFEh with the revision bits (4:0) 0.
  std::uint16_t device_id;
  // Holding registers a programming cycle writes to program memory (also the ID locations' row).
  std::int32_t write_buffer;
  // Low-voltage entry by the 32-bit key with MCLR low (while CONFIG4L's LVP bit is set). The other parts
  // enter low-voltage programming through a PGM pin the adapter does not have, so there only raising MCLR
  // to the programming voltage with PGC and PGD low enters.
  bool key_entry;
  // Per configuration byte: the bits that exist (the others read 0) and the value after a bulk erase.
  std::array<std::uint8_t, kPic18ConfigBytes> config_mask;
  std::array<std::uint8_t, kPic18ConfigBytes> config_erased;
  // The self-timed cycles in microseconds: programming the write buffer or an ID row (PGC held high),
  // a configuration byte (PGC held high), the bulk erase, a data EEPROM byte.
  std::int32_t program_us;
  std::int32_t config_us;
  std::int32_t erase_us;
  std::int32_t eeprom_us;
};

std::optional<Pic18Part> FindPic18Part(std::string_view name);

}  // namespace zembrix
