// Which frame each registry name gets.
#include "ui/devices/family_frames.h"

#include <functional>
#include <string_view>

#include "devices/device_classes.h"

namespace zembrix {
namespace {

template <typename Frame>
std::unique_ptr<TfrmDevice> Make(TfrmMain& main) {
  return std::make_unique<Frame>(main);
}

struct FamilyFrame {
  std::string_view init_class;
  std::unique_ptr<TfrmDevice> (*make)(TfrmMain&);
};

constexpr FamilyFrame kFamilyFrames[] = {
    {kAvrSocketClass, Make<TfrmATMEL_AVR>},  {kPicSocketClass, Make<TfrmMICROCHIP_PIC>},
    {kEpromClass, Make<TfrmEproms>},         {kPicIcpClass, Make<TfrmMICROCHIP_PIC_ICP>},
    {kAvrIcpClass, Make<TfrmAtmel_AVR_ICP>},
};

}  // namespace

std::unique_ptr<TfrmDevice> CreateFamilyFrame(const std::string& init_class, TfrmMain& main) {
  for (const FamilyFrame& family : kFamilyFrames)
    if (family.init_class == init_class) return family.make(main);
  return std::make_unique<TfrmDevice>(main, false);
}

}  // namespace zembrix
