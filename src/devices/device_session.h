// The main window's device slot without the window: at most one open device, opened from a menu entry,
// closed by "Device close", and the remembered "DefaultDevice" reopened at start.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devices/device_classes.h"
#include "devices/device_menu.h"

namespace zembrix {

class DeviceSession {
 public:
  // families: the table devices are opened through (the shipped one unless a test brings its own).
  DeviceSession(const LoadedCatalogue& loaded, DeviceHost& host,
                std::span<const TConstructorType> families = DeviceClasses())
      : loaded_(loaded), host_(host), families_(families) {}
  ~DeviceSession();

  // DeviceOpenExecute: closes the open device, opens name through the registry, and remembers name under
  // "DefaultDevice" (also when no family answers it). Returns where reading the description stopped.
  std::optional<DescriptionError> DeviceOpenExecute(const std::string& name);
  // DeviceCloseExecute: destroys the open device; the host's tabs go back. "DefaultDevice" stays.
  void DeviceCloseExecute();
  // FormShow's reopen: the first menu entry, depth first, named default_device is opened (through
  // DeviceOpenExecute); false when it is empty or not in the menu.
  bool ReopenDefaultDevice(const std::string& default_device);

  DeviceCore* Device() { return device_.get(); }
  const std::string& DefaultDevice() const { return default_device_; }
  // Called with the new value whenever DefaultDevice is stored (the settings store writes it).
  std::function<void(const std::string&)> store_default_device;

 private:
  const LoadedCatalogue& loaded_;
  DeviceHost& host_;
  std::span<const TConstructorType> families_;
  std::unique_ptr<DeviceCore> device_;
  std::string default_device_;
};

}  // namespace zembrix
