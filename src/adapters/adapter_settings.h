// What the port settings say about the in-circuit adapter beyond the port's name: which kind of adapter
// sits on the port, the wiring table, and for an FTDI adapter the lines its cable inverts and its bit
// clock. The front ends keep these with the port settings and hand them to the device through its host.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "adapters/wiring.h"

namespace zembrix {

struct FtdiSettings {
  // D0..D7 whose level at the adapter is the inverse of the chip's pin: 0xFF for the USB-RS232 cables,
  // whose transceiver inverts every line; 0 for a TTL-level chip wired straight to the adapter.
  std::uint8_t inverted_lines = 0;
  // Pin states per second. The default leaves every clock phase 5 us long, more than twice what an AVR
  // on a 1 MHz clock needs (two of its clock cycles).
  std::int32_t bit_clock_hz = kDefaultBitClockHz;
  static constexpr std::int32_t kDefaultBitClockHz = 200000;
  static constexpr std::int32_t kMinBitClockHz = 1000;
  static constexpr std::int32_t kMaxBitClockHz = 3000000;
  bool operator==(const FtdiSettings&) const = default;
};

enum class IcpAdapterKind : std::uint8_t {
  kLines,       // the five-resistor adapter on the port's lines (a serial port's, or an FTDI chip's)
  kArduinoIsp,  // an Arduino running ArduinoISP (STK500 version 1) on the port
};

// "lines", "arduino-isp": the names the command line and the stored settings use.
std::string_view AdapterKindName(IcpAdapterKind kind);
std::optional<IcpAdapterKind> AdapterKindFromName(std::string_view name);

struct IcpAdapterSettings {
  IcpAdapterKind kind = IcpAdapterKind::kLines;
  WiringTable wiring;
  FtdiSettings ftdi;
  bool operator==(const IcpAdapterSettings&) const = default;
};

}  // namespace zembrix
