// The EPROM family in the programmer's socket (registry name "TfrmEproms", family code "S 4"): the CODE
// area read, written, verified and blank-checked with block transfers of 2-digit values and no memory
// selector. UV-erasable parts have no electrical erase. The window frame wraps this core.
#pragma once

#include "devices/families/socket_family.h"

namespace zembrix {

inline constexpr const char* kEpromNoErase =
    "UV-erasable EPROMs cannot be erased electrically: erase the chip under ultraviolet light";

class EpromCore : public SocketFamilyCore {
 public:
  explicit EpromCore(DeviceHost& host);

  // Erase is refused here, on the main thread, before detection: nothing is sent.
  void SelectRoutine(DeviceOperation operation) override;
  bool OperationAvailable(DeviceOperation operation) const override {
    return operation != DeviceOperation::opErase;
  }

  void ReadChip() override;
  void VerifyChip() override;
  void WriteChip() override;
  // Never started from the button (SelectRoutine refuses first); refuses the same way when called.
  void EraseChip() override;
  void BlankCheckChip() override;
};

}  // namespace zembrix
