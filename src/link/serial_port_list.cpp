// Listing the serial ports and their USB identities.
#include "link/serial_port_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace zembrix {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The USB device a tty hangs from: the nearest directory above its sysfs device that has an idVendor.
fs::path UsbDeviceOf(const fs::path& sys_root, const std::string& name) {
  std::error_code ec;
  fs::path dir = fs::canonical(sys_root / "class" / "tty" / name / "device", ec);
  if (ec) return {};
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (fs::exists(dir / "idVendor", ec)) return dir;
  return {};
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const std::string& dev_root, const std::string& sys_root) {
  std::error_code ec;
  // by-id links name their tty relatively ("../../ttyUSB0"): what they point at, by the tty's name.
  std::map<std::string, std::string> by_id;
  const fs::path by_id_dir = fs::path(dev_root) / "serial" / "by-id";
  for (fs::directory_iterator it(by_id_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_error;
    const fs::path target = fs::read_symlink(it->path(), link_error);
    if (!link_error) by_id.emplace(target.filename().string(), it->path().string());
  }
  std::vector<SerialPortInfo> ports;
  for (fs::directory_iterator it(dev_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0) continue;
    SerialPortInfo port;
    port.path = it->path().string();
    if (const auto link = by_id.find(name); link != by_id.end()) port.by_id = link->second;
    if (const fs::path usb = UsbDeviceOf(sys_root, name); !usb.empty()) {
      port.serial = FirstLine(usb / "serial");
      const std::string maker = FirstLine(usb / "manufacturer");
      const std::string product = FirstLine(usb / "product");
      port.description = maker.empty() ? product : product.empty() ? maker : maker + " " + product;
    }
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(),
            [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.path < b.path; });
  return ports;
}

}  // namespace zembrix
