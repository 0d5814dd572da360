// The choices of the port settings dialog as data (each list in the ordinal order of its setting), the
// ports found on this system, and the port status text of the main window's status bar.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/comm_types.h"

namespace zembrix {

class TCustomComm;

inline constexpr std::array<const char*, 4> kStandardPortItems = {"Com1", "Com2", "Com3", "Com4"};
inline constexpr std::array<const char*, kBaudRateCount> kBaudRateTexts = {
    "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
    "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
inline constexpr std::array<const char*, kDatabitsCount> kDataBitsTexts = {"4", "5", "6", "7", "8"};
inline constexpr std::array<const char*, kStopbitsCount> kStopBitsTexts = {"1", "1.5", "2"};
inline constexpr std::array<const char*, kParityCount> kParityTexts = {"None", "Odd", "Even", "Mark",
                                                                       "Space"};
// The dialog's list and the status text name the last mode differently.
inline constexpr std::array<const char*, kFlowControlCount> kFlowControlItems = {
    "None", "CTS", "DTR", "Software", "Default", "Zembrix CTS,DTR"};
inline constexpr std::array<const char*, kFlowControlCount> kFlowControlStatusTexts = {
    "None", "CTS", "DTR", "Software", "Default", "Zembrix (CTS,DTR)"};

// Serial ports present under dev_root: ttyUSB*, ttyACM* and serial/by-id/*, each group sorted by name.
std::vector<std::string> FindSystemPorts(const std::string& dev_root = "/dev");
// The dialog's port list: Com1..Com4, the system ports, then "sim".
std::vector<std::string> PortListItems(const std::vector<std::string>& system_ports);
// The item matching name without regard to letter case; nullopt when none does.
std::optional<std::size_t> FindPortItem(const std::vector<std::string>& items, std::string_view name);

// The ports found now, for the dialog: "Found now: /dev/ttyUSB0, /dev/ttyACM0" or that none was found.
std::string FoundPortsText(const std::vector<std::string>& system_ports);
// The warning for a chosen port whose device is not there (nullopt when it is, or for "sim"). The choice
// is kept: an adapter may be plugged in later.
std::optional<std::string> MissingPortWarning(const std::string& name,
                                              const std::vector<std::string>& system_ports);

// "Com1/9600/None/1/8  Flow control: Zembrix (CTS,DTR). Port close".
std::string PortStatusText(const TCustomComm& port);

}  // namespace zembrix
