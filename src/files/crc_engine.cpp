// Table-driven CRC: slicing-by-8 for both bit orders.
#include "files/crc_engine.h"

#include <cstring>
#include <stdexcept>

#include <zlib.h>

#include "text/hex_digits.h"

namespace zembrix {

std::optional<TCRCModel> FindCRCModel(std::string_view name) {
  for (const auto& model : CRCModels) {
    if (model.Name == name) return model;
  }
  return std::nullopt;
}

namespace {

std::uint32_t Load32LittleEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint32_t Load32BigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

}  // namespace

TCRC::TCRC() : TCRC(CRCModels[0]) {}

TCRC::TCRC(const TCRCModel& model) {
  SetCRC(model);
}

std::uint32_t TCRC::Reflect(std::uint32_t value, int bits) {
  std::uint32_t reflected = value;
  for (int i = 0; i < bits; ++i) {
    const std::uint32_t bit = std::uint32_t{1} << i;
    const std::uint32_t mirror = std::uint32_t{1} << (bits - 1 - i);
    if (value & bit) {
      reflected |= mirror;
    } else {
      reflected &= ~mirror;
    }
  }
  return reflected;
}

std::uint32_t TCRC::WidthMask() const {
  return ((std::uint32_t{1} << (model_.Width - 1)) - 1) * 2 + 1;
}

std::uint32_t TCRC::ToWorking(std::uint32_t reg) const {
  reg &= WidthMask();
  return model_.RefIn ? Reflect(reg, model_.Width) : reg << (32 - model_.Width);
}

TCRCModel TCRC::CRC() const {
  TCRCModel model = model_;
  model.Reg = Reg();
  return model;
}

void TCRC::SetCRC(const TCRCModel& model) {
  if (model.Width < 8 || model.Width > 32) throw std::invalid_argument("CRC width must be 8 to 32 bits");
  model_ = model;
  const int width = model_.Width;
  zlib_polynomial_ = width == 32 && model_.RefIn && model_.Poly == kZlibPolynomial;
  if (model_.RefIn) {
    // Reflected: the register shifts right and the polynomial is mirrored.
    const std::uint32_t poly = Reflect(model_.Poly & WidthMask(), width) & WidthMask();
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t reg = byte;
      for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
      tables_[0][byte] = reg;
    }
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      for (int k = 1; k < 8; ++k) {
        const std::uint32_t prev = tables_[k - 1][byte];
        tables_[k][byte] = (prev >> 8) ^ tables_[0][prev & 0xFF];
      }
    }
  } else {
    // Left-aligned in 32 bits: the top bit of the register is always bit 31.
    const std::uint32_t poly = (model_.Poly & WidthMask()) << (32 - width);
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t reg = byte << 24;
      for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ poly : reg << 1;
      tables_[0][byte] = reg;
    }
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      for (int k = 1; k < 8; ++k) {
        const std::uint32_t prev = tables_[k - 1][byte];
        tables_[k][byte] = (prev << 8) ^ tables_[0][prev >> 24];
      }
    }
  }
  working_ = ToWorking(model_.Reg);
}

void TCRC::InitReg() {
  working_ = ToWorking(model_.Init);
}

void TCRC::NextByte(std::uint8_t byte) {
  if (model_.RefIn) {
    working_ = (working_ >> 8) ^ tables_[0][(working_ ^ byte) & 0xFF];
  } else {
    working_ = (working_ << 8) ^ tables_[0][(working_ >> 24) ^ byte];
  }
}

void TCRC::NextBlock(const std::uint8_t* bytes, std::size_t count) {
  if (zlib_polynomial_) {
    // zlib keeps the same reflected register, complemented on the way in and out.
    working_ = ~static_cast<std::uint32_t>(crc32_z(~working_ & 0xFFFFFFFFu, bytes, count));
    return;
  }
  std::uint32_t reg = working_;
  const auto& t = tables_;
  if (model_.RefIn) {
    for (; count >= 8; count -= 8, bytes += 8) {
      reg ^= Load32LittleEndian(bytes);
      reg = t[7][reg & 0xFF] ^ t[6][(reg >> 8) & 0xFF] ^ t[5][(reg >> 16) & 0xFF] ^ t[4][reg >> 24] ^
            t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; count > 0; --count, ++bytes) reg = (reg >> 8) ^ t[0][(reg ^ *bytes) & 0xFF];
  } else {
    for (; count >= 8; count -= 8, bytes += 8) {
      reg ^= Load32BigEndian(bytes);
      reg = t[7][reg >> 24] ^ t[6][(reg >> 16) & 0xFF] ^ t[5][(reg >> 8) & 0xFF] ^ t[4][reg & 0xFF] ^
            t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; count > 0; --count, ++bytes) reg = (reg << 8) ^ t[0][(reg >> 24) ^ *bytes];
  }
  working_ = reg;
}

std::uint32_t TCRC::Reg() const {
  return model_.RefIn ? Reflect(working_, model_.Width) & WidthMask() : working_ >> (32 - model_.Width);
}

std::uint32_t TCRC::GetCRC() const {
  const std::uint32_t reg = Reg();
  return model_.XorOut ^ (model_.RefOut ? Reflect(reg, model_.Width) : reg);
}

std::uint32_t ComputeCRC(const TCRCModel& model, std::span<const std::uint8_t> bytes) {
  TCRC crc(model);
  crc.InitReg();
  crc.NextBlock(bytes);
  return crc.GetCRC();
}

std::string FormatCRC(const TCRCModel& model, std::uint32_t value) {
  return FormatHex(value, model.Width / 4);
}

}  // namespace zembrix
