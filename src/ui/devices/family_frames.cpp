// The frame for a family table entry.
#include "ui/devices/family_frames.h"

namespace zembrix {

std::unique_ptr<TfrmDevice> CreateFamilyFrame(const TConstructorType& family, TfrmMain& main) {
  return std::make_unique<TfrmDevice>(main, family.Shape == FrameShape::fsInCircuit);
}

}  // namespace zembrix
