// The main window's device slot: open, close, and reopen the remembered device.
#include "devices/device_session.h"

namespace zembrix {

DeviceSession::~DeviceSession() {
  DeviceCloseExecute();
}

std::optional<DescriptionError> DeviceSession::DeviceOpenExecute(const std::string& name) {
  DeviceCloseExecute();
  std::optional<DescriptionError> error;
  device_ = OpenDevice(loaded_.catalogue, name, host_, &error, families_);
  default_device_ = name;
  if (store_default_device) store_default_device(name);
  return error;
}

void DeviceSession::DeviceCloseExecute() {
  device_.reset();
}

bool DeviceSession::ReopenDefaultDevice(const std::string& default_device) {
  if (default_device.empty()) return false;
  if (FindMenuEntry(loaded_.menu, default_device) == nullptr) return false;
  DeviceOpenExecute(default_device);
  return true;
}

}  // namespace zembrix
