// Listing FTDI devices through libftdi1.
#include "adapters/ftdi_devices.h"

#include <ftdi.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "text/translate.h"

#ifndef ZEMBRIX_UDEV_RULE
#define ZEMBRIX_UDEV_RULE "/usr/lib/udev/rules.d/60-zembrix-ftdi.rules"
#endif

namespace zembrix {

std::vector<FtdiDeviceInfo> FindFtdiDevices() {
  std::vector<FtdiDeviceInfo> found;
  const std::unique_ptr<ftdi_context, void (*)(ftdi_context*)> context(ftdi_new(), ftdi_free);
  if (!context) return found;
  // One product at a time, so that each device's IDs and its position among its kind are known.
  for (std::uint16_t pid : kFtdiBitBangProducts) {
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(context.get(), &list, kFtdiVendor, pid) <= 0) {
      ftdi_list_free(&list);
      continue;
    }
    std::uint32_t index = 0;
    for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next, ++index) {
      FtdiDeviceInfo device;
      device.vid = kFtdiVendor;
      device.pid = pid;
      device.index = index;
      char manufacturer[128] = {}, description[128] = {}, serial[128] = {};
      device.readable = ftdi_usb_get_strings(context.get(), entry->dev, manufacturer, sizeof manufacturer,
                                             description, sizeof description, serial, sizeof serial) >= 0;
      device.manufacturer = manufacturer;
      device.description = description;
      device.serial = serial;
      char ids[48];
      std::snprintf(ids, sizeof ids, "ftdi:%04x:%04x:%u", device.vid, device.pid, index);
      device.port = device.serial.empty() ? std::string(ids) : "ftdi:" + device.serial;
      found.push_back(std::move(device));
    }
    ftdi_list_free(&list);
  }
  return found;
}

std::string FtdiDeviceLine(const FtdiDeviceInfo& device) {
  std::string line = device.port;
  if (!device.readable) return line + "  " + Tr("(no access: install the udev rule, see the manual)");
  if (!device.description.empty()) line += "  " + device.description;
  if (!device.manufacturer.empty()) line += " (" + device.manufacturer + ")";
  return line;
}

std::string FtdiUdevRulePath() {
  // Next to an installed program: <prefix>/bin/zembrix-cli and <prefix>/lib/udev/rules.d/...
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside =
        exe.parent_path().parent_path() / "lib/udev/rules.d/60-zembrix-ftdi.rules";
    if (std::filesystem::exists(beside, error)) return beside.string();
  }
  return ZEMBRIX_UDEV_RULE;
}

}  // namespace zembrix
