// The port dialog's lists, the system's serial ports and the status text.
#include "link/port_settings_lists.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "link/port_names.h"
#include "link/serial_port.h"
#include "text/translate.h"

namespace zembrix {

namespace {

// Entries of dir whose names start with prefix, as full paths, sorted.
std::vector<std::string> EntriesStartingWith(const std::filesystem::path& dir, std::string_view prefix) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<std::string> FindSystemPorts(const std::string& dev_root) {
  const std::filesystem::path root(dev_root);
  std::vector<std::string> ports;
  for (auto&& group : {EntriesStartingWith(root, "ttyUSB"), EntriesStartingWith(root, "ttyACM"),
                       EntriesStartingWith(root / "serial" / "by-id", "")}) {
    ports.insert(ports.end(), group.begin(), group.end());
  }
  return ports;
}

std::vector<std::string> PortListItems(const std::vector<std::string>& system_ports) {
  std::vector<std::string> items(kStandardPortItems.begin(), kStandardPortItems.end());
  items.insert(items.end(), system_ports.begin(), system_ports.end());
  items.emplace_back(kSimulatedPortName);
  return items;
}

std::optional<std::size_t> FindPortItem(const std::vector<std::string>& items, std::string_view name) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].size() == name.size() && strncasecmp(items[i].c_str(), name.data(), name.size()) == 0)
      return i;
  }
  return std::nullopt;
}

std::string FoundPortsText(const std::vector<std::string>& system_ports) {
  if (system_ports.empty()) return Tr("No USB serial adapter is connected now (/dev/ttyUSB*, /dev/ttyACM*).");
  std::string found;
  for (std::size_t i = 0; i < system_ports.size(); ++i) found += (i == 0 ? "" : ", ") + system_ports[i];
  return TrFormat("Found now: %s", {found});
}

std::optional<std::string> MissingPortWarning(const std::string& name,
                                              const std::vector<std::string>& system_ports) {
  if (IsSimulatedPort(name)) return std::nullopt;
  const std::string path = PortDevicePath(name);
  std::error_code error;
  if (!path.empty() && std::filesystem::exists(path, error)) return std::nullopt;
  const std::string shown = path == name ? name : name + " (" + path + ")";
  const std::string missing =
      name.empty() ? std::string(Tr("No port is chosen.")) : TrFormat("%s does not exist now.", {shown});
  return missing + " " + Tr("The choice is kept, so that an adapter plugged in later is used.") + "\n" +
         FoundPortsText(system_ports);
}

std::string PortStatusText(const TCustomComm& port) {
  std::string text = port.DeviceName();
  text += "/";
  text += kBaudRateTexts.at(port.BaudRate());
  text += "/";
  text += Tr(kParityTexts.at(port.Parity()));
  text += "/";
  text += kStopBitsTexts.at(port.Stopbits());
  text += "/";
  text += kDataBitsTexts.at(port.Databits());
  text += Tr("  Flow control: ");
  text += Tr(kFlowControlStatusTexts.at(port.FlowControl()));
  text += port.IsOpen() ? Tr(". Port open") : Tr(". Port close");
  return text;
}

void ApplyLineSettings(TCustomComm& port, const PortLineSettings& settings) {
  port.SetBaudRate(settings.baud_rate);
  port.SetParity(settings.parity);
  port.SetStopbits(settings.stop_bits);
  port.SetDatabits(settings.data_bits);
  port.SetFlowControl(settings.flow_control);
}

std::string LineSettingsText(const PortLineSettings& settings) {
  return std::string(kBaudRateTexts.at(settings.baud_rate)) + "/" + kParityTexts.at(settings.parity) + "/" +
         kStopBitsTexts.at(settings.stop_bits) + "/" + kDataBitsTexts.at(settings.data_bits) +
         ", flow control " + kFlowControlStatusTexts.at(settings.flow_control);
}

namespace {

template <typename Setting, std::size_t N>
std::optional<Setting> ItemOfText(const std::array<const char*, N>& items, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (text.size() == std::string_view(items[i]).size() &&
        ::strncasecmp(items[i], text.data(), text.size()) == 0)
      return static_cast<Setting>(i);
  return std::nullopt;
}

}  // namespace

std::optional<TBaudrate> BaudRateOfText(std::string_view text) {
  return ItemOfText<TBaudrate>(kBaudRateTexts, text);
}
std::optional<TParity> ParityOfText(std::string_view text) {
  return ItemOfText<TParity>(kParityTexts, text);
}
std::optional<TStopbits> StopBitsOfText(std::string_view text) {
  return ItemOfText<TStopbits>(kStopBitsTexts, text);
}
std::optional<TDatabits> DataBitsOfText(std::string_view text) {
  return ItemOfText<TDatabits>(kDataBitsTexts, text);
}
std::optional<TFlowControl> FlowControlOfText(std::string_view text) {
  // The programmer's own mode is typed by its name; its list item has a comma, awkward in a shell.
  if (text.size() == 7 && ::strncasecmp(text.data(), "Zembrix", 7) == 0) return fcZembrix;
  if (auto flow = ItemOfText<TFlowControl>(kFlowControlItems, text)) return flow;
  return ItemOfText<TFlowControl>(kFlowControlStatusTexts, text);
}

}  // namespace zembrix
