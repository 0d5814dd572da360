// The family table and opening a device through it.
#include "devices/device_classes.h"

#include "devices/families/avr.h"
#include "devices/families/avr_icp.h"
#include "devices/families/avr_page_icp.h"
#include "devices/families/eprom.h"
#include "devices/families/pic.h"
#include "devices/families/pic_icp.h"

namespace zembrix {
namespace {

template <typename Core>
std::unique_ptr<DeviceCore> Make(DeviceHost& host) {
  return std::make_unique<Core>(host);
}

constexpr TConstructorType kFamilies[] = {
    {kAvrSocketClass, Make<AvrSocketCore>, FrameShape::fsSocket, SimulatedTarget::stAvrBoard},
    {kPicSocketClass, Make<PicSocketCore>, FrameShape::fsSocket, SimulatedTarget::stPicBoard},
    {kEpromClass, Make<EpromCore>, FrameShape::fsSocket, SimulatedTarget::stEpromBoard},
    {kPicIcpClass, Make<PicIcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stPic16IcspChip},
    {kAvrIcpClass, Make<AvrIcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stAvrSerialChip},
    {kAvrPageIcpClass, Make<AvrPageIcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stAvrPageChip},
};

}  // namespace

std::span<const TConstructorType> DeviceClasses() {
  return kFamilies;
}

const TConstructorType* FindDeviceClass(std::string_view name, std::span<const TConstructorType> families) {
  for (const TConstructorType& entry : families)
    if (entry.Name == name) return &entry;
  return nullptr;
}

std::unique_ptr<DeviceCore> OpenDevice(const DeviceCatalogue& catalogue, const std::string& name,
                                       DeviceHost& host, std::optional<DescriptionError>* error,
                                       std::span<const TConstructorType> families) {
  const TConstructorType* family =
      FindDeviceClass(catalogue.ReadString("Chip " + name, "InitClass"), families);
  if (family == nullptr || family->FrameClass == nullptr) return nullptr;
  std::unique_ptr<DeviceCore> device = family->FrameClass(host);
  if (!device) return nullptr;
  auto result = device->CreateFrame(catalogue, name);
  if (error != nullptr) *error = std::move(result);
  return device;
}

}  // namespace zembrix
