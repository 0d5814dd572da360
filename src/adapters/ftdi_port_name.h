// The port names of FTDI adapters: "ftdi:" the first FTDI device found, "ftdi:SERIAL" the one with that
// serial number, "ftdi:VID:PID" or "ftdi:VID:PID:INDEX" (hexadecimal IDs, decimal index from 0) the
// INDEXth device with those USB IDs. Letter case of the prefix is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrix {

inline constexpr std::string_view kFtdiPortPrefix = "ftdi:";

struct FtdiPortName {
  std::string serial;     // empty: any
  std::uint16_t vid = 0;  // 0: FTDI's own IDs (vendor 0403, the products of the bit-bang capable chips)
  std::uint16_t pid = 0;
  std::uint32_t index = 0;
  bool operator==(const FtdiPortName&) const = default;
};

bool IsFtdiPort(std::string_view name);
// nullopt for a name that is no FTDI port or is malformed; error then says why (for an FTDI name).
std::optional<FtdiPortName> ParseFtdiPortName(std::string_view name, std::string* error = nullptr);
std::string FtdiPortText(const FtdiPortName& name);

}  // namespace zembrix
