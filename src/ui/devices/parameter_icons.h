// The nine 16 x 16 pictures of the parameter tree (the catalogue names them by index 0 to 8) and the
// pictures of the device tool bar's six buttons.
#pragma once

#include <QIcon>

namespace zembrix {

// The picture for a catalogue icon index; a null icon for an index outside 0..8.
QIcon ParameterIcon(int index);

enum class DeviceButton { kRead, kVerify, kWrite, kErase, kBlankCheck, kReInit };
QIcon DeviceButtonIcon(DeviceButton button);

}  // namespace zembrix
