// EPROMs in the programmer's socket: the routines behind Read, Verify, Write and Blank check.
#include "devices/families/eprom.h"

#include "devices/errors.h"
#include "devices/protocol.h"

namespace zembrix {

namespace {

constexpr int kDigits = 2;

}  // namespace

// Intel HEX files load byte for byte into an EPROM image.
EpromCore::EpromCore(DeviceHost& host) : SocketFamilyCore(host, "S 4", false) {}

void EpromCore::SelectRoutine(DeviceOperation operation) {
  if (operation == DeviceOperation::opErase) {
    SetRoutine(nullptr);
    throw EDeviceError(kEpromNoErase);
  }
  SocketFamilyCore::SelectRoutine(operation);
}

void EpromCore::EraseChip() {
  throw EDeviceError(kEpromNoErase);
}

void EpromCore::ReadChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    if (Areas()[i].Kind == AreaKind::akCode)
      Link().ReadAreaToImage(i, Host().CodeImage(), kDigits, kNoSelector);
  }
}

void EpromCore::VerifyChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    if (Areas()[i].Kind == AreaKind::akCode)
      CompareAreaWithChip(i, &Host().CodeImage(), kDigits, kNoSelector);
  }
}

void EpromCore::WriteChip() {
  Link().PreparePort(false);
  for (std::size_t i : State().TickedAreas()) {
    if (Areas()[i].Kind == AreaKind::akCode)
      Link().WriteAreaFromImage(i, Host().CodeImage(), kDigits, kNoSelector);
  }
}

void EpromCore::BlankCheckChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    if (Areas()[i].Kind == AreaKind::akCode) CompareAreaWithChip(i, nullptr, kDigits, kNoSelector);
  }
  FinishBlankCheck();
}

}  // namespace zembrix
