// The registry of device families: each family registers its name (the "InitClass" value the catalogue
// uses) and a factory of its core with a DeviceClassRegistrar object in its own .cpp. The family sources
// (src/devices/families/*.cpp) form the library zembrix_device_families, which programs and tests link
// through the target zembrix_devices_registered: it links the whole archive, so no registrar is dropped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_core.h"

namespace zembrix {

using DeviceFactoryFn = std::function<std::unique_ptr<DeviceCore>(DeviceHost&)>;

struct TConstructorType {
  std::string Name;
  DeviceFactoryFn FrameClass;
};

// The registry, in registration order.
std::vector<TConstructorType>& DeviceClasses();

using DeviceFactory = DeviceFactoryFn;

// Appends one entry.
void RegisterDeviceClass(std::string name, DeviceFactory factory);

// A family's static registration:  const DeviceClassRegistrar kRegistrar{"TfrmEproms", [](DeviceHost& h) {
//   return std::make_unique<EpromCore>(h); }};
struct DeviceClassRegistrar {
  DeviceClassRegistrar(std::string name, DeviceFactory factory) {
    RegisterDeviceClass(std::move(name), std::move(factory));
  }
};

// The five registry names.
inline constexpr const char* kAvrSocketClass = "TfrmATMEL_AVR";
inline constexpr const char* kPicSocketClass = "TfrmMICROCHIP_PIC";
inline constexpr const char* kEpromClass = "TfrmEproms";
inline constexpr const char* kPicIcpClass = "TfrmMICROCHIP_PIC_ICP";
inline constexpr const char* kAvrIcpClass = "TfrmATMEL_AVR_ICP";

// Opens a device: reads InitClass of "Chip " + name and creates a core for every registry entry of that
// name, in registry order, each filled by CreateFrame. The last created is returned (there is normally
// one); none when no entry matches. Where reading the description stopped goes to *error.
std::unique_ptr<DeviceCore> OpenDevice(const DeviceCatalogue& catalogue, const std::string& name,
                                       DeviceHost& host, std::optional<DescriptionError>* error = nullptr);

}  // namespace zembrix
