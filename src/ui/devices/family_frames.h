// The device frame of a family, as the family table shapes it: the in-circuit frames offer neither Blank
// check nor ReInit. The family core behind the frame (made from the same table) does the work.
#pragma once

#include <memory>

#include "devices/device_classes.h"
#include "ui/devices/device_frame.h"

namespace zembrix {

std::unique_ptr<TfrmDevice> CreateFamilyFrame(const TConstructorType& family, TfrmMain& main);

}  // namespace zembrix
