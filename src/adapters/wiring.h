// The wiring table: which adapter line carries each pin of the chip, and whether the adapter inverts it.
// The lines are named as on a serial port; an FTDI chip has the same eight on D0..D7 (TXD D0, RXD D1, RTS
// D2, CTS D3, DTR D4, DSR D5, DCD D6, RI D7), so one table serves both. A line "on" is the asserted level
// of a serial port: DTR or RTS set, TXD held at break, CTS, DSR, DCD or RI asserted; a pin wired through an
// inverted line is high while its line is off.
//
// The table has a column for each in-circuit protocol (the PIC16 and the AVR adapters are different
// boards) and is stored with the port settings as text, one protocol per key:
//
//   VPP=TXD CLOCK=RTS DATAOUT=!DTR DATAIN=CTS POWER=-
//
// ("!" marks an inverted line, "-" a pin the adapter does not drive; roles may come in any order, a role
// left out keeps its default).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/icp_adapter.h"

namespace zembrix {

// The lines, numbered as the FTDI chip's data pins they sit on.
enum class IcpLine : std::int8_t { kNone = -1, kTxd = 0, kRxd, kRts, kCts, kDtr, kDsr, kDcd, kRi };
inline constexpr int kIcpLineCount = 8;

struct PinWiring {
  IcpLine line = IcpLine::kNone;
  bool inverted = false;
  bool operator==(const PinWiring&) const = default;
};

struct IcpWiring {
  std::array<PinWiring, kIcpRoleCount> pins{};
  const PinWiring& Of(IcpRole role) const { return pins[static_cast<std::size_t>(role)]; }
  PinWiring& Of(IcpRole role) { return pins[static_cast<std::size_t>(role)]; }
  bool operator==(const IcpWiring&) const = default;
};

enum class IcpProtocol : std::uint8_t { kPic16, kAvr };

// The adapters as the families have always been wired: PIC16 VPP on TXD (break on applies it), clock RTS,
// data out DTR inverted, data in CTS; AVR RESET on TXD inverted (break on holds it low), SCK RTS, MOSI DTR,
// MISO CTS. Neither drives power.
IcpWiring DefaultWiring(IcpProtocol protocol);

struct WiringTable {
  IcpWiring pic16 = DefaultWiring(IcpProtocol::kPic16);
  IcpWiring avr = DefaultWiring(IcpProtocol::kAvr);
  const IcpWiring& For(IcpProtocol protocol) const { return protocol == IcpProtocol::kAvr ? avr : pic16; }
  IcpWiring& For(IcpProtocol protocol) { return protocol == IcpProtocol::kAvr ? avr : pic16; }
  bool operator==(const WiringTable&) const = default;
};

// "TXD", "RTS" ... and "-" for none; nullopt for another name (letter case is ignored).
std::string_view LineName(IcpLine line);
std::optional<IcpLine> LineFromName(std::string_view name);
// "VPP", "CLOCK", "DATAOUT", "DATAIN", "POWER".
std::string_view RoleName(IcpRole role);
// The role as a user reads it in a table ("VPP/RESET", "Clock", ...).
std::string_view RoleCaption(IcpRole role);

std::string WiringText(const IcpWiring& wiring);
// Reads a wiring text over `defaults`; on failure returns nullopt and, when error is given, says which
// word is wrong and why.
std::optional<IcpWiring> ParseWiring(std::string_view text, const IcpWiring& defaults,
                                     std::string* error = nullptr);

// What is wrong with a wiring on a serial port's lines, or nullopt when nothing: a pin without a line
// (power aside), one line for two pins, data in on an output line or an output on an input line. A serial
// port drives only TXD, RTS and DTR and reads CTS, DSR, DCD and RI; an FTDI chip drives and reads any of
// the eight (serial_lines false).
std::optional<std::string> WiringProblem(const IcpWiring& wiring, bool serial_lines);

}  // namespace zembrix
