// The parameterised CRC model and the table of the seven models the editor offers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/translate.h"

namespace zembrix {

struct TCRCModel {
  std::string_view Name;
  std::int32_t Width = 16;  // 8 to 32 bits
  std::uint32_t Poly = 0;   // x^Width omitted
  std::uint32_t Init = 0;
  bool RefIn = false;
  bool RefOut = false;
  std::uint32_t XorOut = 0;
  std::uint32_t Reg = 0;  // working register
};

// In list order. The names are also the command line's model identifiers; the window shows them in the
// user's language. The parameters are these exactly, also where another tool's model of the same name
// differs ("LHA" and "XMODEM" in particular).
inline constexpr std::array<TCRCModel, 7> CRCModels = {{
    {TrMark("CRC-16 standart"), 16, 0x8005, 0x0000, false, false, 0x0000, 0},
    {"LHA", 16, 0x4003, 0xFFFF, false, false, 0x0000, 0},
    {"CRC-16/CITT", 16, 0x1021, 0xFFFF, false, false, 0x0000, 0},
    {"XMODEM", 16, 0x8408, 0x0000, true, true, 0x0000, 0},
    {"ARC", 16, 0x8005, 0x0000, true, true, 0x0000, 0},
    {"CRC-32", 32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF, 0},
    {TrMark("CRC-32 reverse"), 32, 0xDB710641, 0xFFFFFFFF, true, true, 0xFFFFFFFF, 0},
}};

// The model of that exact name.
std::optional<TCRCModel> FindCRCModel(std::string_view name);

}  // namespace zembrix
