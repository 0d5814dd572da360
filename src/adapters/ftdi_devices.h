// The FTDI devices present, for the port lists: each with the port name that opens it, its serial
// number, description and maker. Devices whose strings cannot be read (no access yet) are listed by
// their USB IDs and position.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zembrix {

inline constexpr std::uint16_t kFtdiVendor = 0x0403;
// FT232R and FT245R, FT2232, FT4232, FT232H, FT-X: the chips with synchronous bit-bang.
inline constexpr std::array<std::uint16_t, 5> kFtdiBitBangProducts = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

struct FtdiDeviceInfo {
  std::string port;  // "ftdi:SERIAL", or "ftdi:VID:PID:INDEX" without a serial number
  std::string serial, description, manufacturer;
  std::uint16_t vid = 0, pid = 0;
  std::uint32_t index = 0;
  bool readable = true;  // false: the strings could not be read (usually no access to the device)
};

std::vector<FtdiDeviceInfo> FindFtdiDevices();
// One line per device for the port dialog and "zembrix-cli ports": "ftdi:A1B2C3  FT232R USB UART (FTDI)".
std::string FtdiDeviceLine(const FtdiDeviceInfo& device);

// Where the install put the udev rule that gives users access to FTDI devices.
std::string FtdiUdevRulePath();

}  // namespace zembrix
