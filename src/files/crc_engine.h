// The CRC engine: one model's parameters and register, fed byte by byte or in blocks. Blocks go through
// slicing-by-8 tables built for the model; the results equal the bit-by-bit definition for every model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "files/crc_models.h"

namespace zembrix {

class TCRC {
 public:
  TCRC();  // starts with the first model of CRCModels
  explicit TCRC(const TCRCModel& model);

  // The model; setting it copies the whole record (register included) and prepares the tables.
  TCRCModel CRC() const;
  void SetCRC(const TCRCModel& model);

  // Value with its low `bits` bits in reverse order; higher bits unchanged.
  static std::uint32_t Reflect(std::uint32_t value, int bits);
  std::uint32_t WidthMask() const;

  void InitReg();
  void NextByte(std::uint8_t byte);
  void NextBlock(const std::uint8_t* bytes, std::size_t count);
  void NextBlock(std::span<const std::uint8_t> bytes) { NextBlock(bytes.data(), bytes.size()); }
  // The finished value; the register is not changed, so more bytes may follow.
  std::uint32_t GetCRC() const;
  // The register as the bit-by-bit definition holds it.
  std::uint32_t Reg() const;

 private:
  // The register is kept in the form the tables need: reflected in the low bits for reflected input,
  // left-aligned in 32 bits otherwise.
  std::uint32_t ToWorking(std::uint32_t reg) const;

  // The reflected CRC-32 polynomial that zlib's crc32 computes; blocks of it go there.
  static constexpr std::uint32_t kZlibPolynomial = 0x04C11DB7;

  TCRCModel model_;
  std::uint32_t working_ = 0;
  bool zlib_polynomial_ = false;
  std::array<std::array<std::uint32_t, 256>, 8> tables_{};
};

// The CRC of a block of bytes under a model, from its initial value.
std::uint32_t ComputeCRC(const TCRCModel& model, std::span<const std::uint8_t> bytes);

// The value as the editor shows it: upper-case hex, Width / 4 digits, zero-padded.
std::string FormatCRC(const TCRCModel& model, std::uint32_t value);

}  // namespace zembrix
