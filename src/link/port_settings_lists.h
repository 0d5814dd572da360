// The choices of the port settings dialog as data (each list in the ordinal order of its setting), the
// ports found on this system, and the port status text of the main window's status bar.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/comm_types.h"
#include "text/translate.h"

namespace zembrix {

class TCustomComm;

inline constexpr std::array<const char*, 4> kStandardPortItems = {"Com1", "Com2", "Com3", "Com4"};
inline constexpr std::array<const char*, kBaudRateCount> kBaudRateTexts = {
    "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
    "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
inline constexpr std::array<const char*, kDatabitsCount> kDataBitsTexts = {"4", "5", "6", "7", "8"};
inline constexpr std::array<const char*, kStopbitsCount> kStopBitsTexts = {"1", "1.5", "2"};
// The words among the choices are shown translated (Tr); the command line takes them as they stand here.
inline constexpr std::array<const char*, kParityCount> kParityTexts = {
    TrMark("None"), TrMark("Odd"), TrMark("Even"), TrMark("Mark"), TrMark("Space")};
// The dialog's list and the status text name the last mode differently.
inline constexpr std::array<const char*, kFlowControlCount> kFlowControlItems = {
    TrMark("None"), "CTS", "DTR", TrMark("Software"), TrMark("Default"), "Zembrix CTS,DTR"};
inline constexpr std::array<const char*, kFlowControlCount> kFlowControlStatusTexts = {
    TrMark("None"), "CTS", "DTR", TrMark("Software"), TrMark("Default"), "Zembrix (CTS,DTR)"};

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

// The line settings of a port, as the dialog chooses them; the defaults are the main port's design.
struct PortLineSettings {
  TBaudrate baud_rate = br9600;
  TParity parity = paNone;
  TStopbits stop_bits = sb10;
  TDatabits data_bits = da8;
  TFlowControl flow_control = fcZembrix;
};
void ApplyLineSettings(TCustomComm& port, const PortLineSettings& settings);
// "9600/None/1/8, flow control Zembrix (CTS,DTR)".
std::string LineSettingsText(const PortLineSettings& settings);

// A setting typed on the command line: the position of the item of the dialog's list that equals text
// without regard to letter case (the last flow-control item also as "Zembrix"); nullopt for none.
std::optional<TBaudrate> BaudRateOfText(std::string_view text);
std::optional<TParity> ParityOfText(std::string_view text);
std::optional<TStopbits> StopBitsOfText(std::string_view text);
std::optional<TDatabits> DataBitsOfText(std::string_view text);
std::optional<TFlowControl> FlowControlOfText(std::string_view text);

}  // namespace zembrix
