// The family registry and opening a device through it.
#include "devices/device_classes.h"

namespace zembrix {

std::vector<TConstructorType>& DeviceClasses() {
  static std::vector<TConstructorType> classes;
  return classes;
}

void RegisterDeviceClass(std::string name, DeviceFactory factory) {
  DeviceClasses().push_back(TConstructorType{std::move(name), std::move(factory)});
}

std::unique_ptr<DeviceCore> OpenDevice(const DeviceCatalogue& catalogue, const std::string& name,
                                       DeviceHost& host, std::optional<DescriptionError>* error) {
  const std::string init_class = catalogue.ReadString("Chip " + name, "InitClass");
  std::unique_ptr<DeviceCore> device;
  for (const TConstructorType& entry : DeviceClasses()) {
    if (entry.Name != init_class || !entry.FrameClass) continue;
    // Only one frame fits the tab: a later match replaces the earlier one.
    device.reset();
    device = entry.FrameClass(host);
    if (!device) continue;
    auto result = device->CreateFrame(catalogue, name);
    if (error != nullptr) *error = std::move(result);
  }
  return device;
}

}  // namespace zembrix
