// EPROMs in the programmer's socket: the routines behind Read, Verify, Write and Blank check.
#include "devices/families/eprom.h"

#include "devices/device_classes.h"
#include "devices/errors.h"
#include "devices/protocol.h"

namespace zembrix {

namespace {

constexpr int kDigits = 2;

const DeviceClassRegistrar kRegistrar{kEpromClass,
                                      [](DeviceHost& host) { return std::make_unique<EpromCore>(host); }};

}  // namespace

// Intel HEX files load byte for byte into an EPROM image.
EpromCore::EpromCore(DeviceHost& host) : SocketFamilyCore(host, "S 4", false) {}

void EpromCore::SelectRoutine(DeviceOperation operation) {
  if (operation == DeviceOperation::opErase) {
    FOperation = nullptr;
    throw EDeviceError(kEpromNoErase);
  }
  SocketFamilyCore::SelectRoutine(operation);
}

void EpromCore::EraseChip() {
  throw EDeviceError(kEpromNoErase);
}

void EpromCore::ReadChip() {
  PrepareSocketPort(true);
  for (std::size_t i : TickedAreas()) {
    if (FAreas[i].AreaType == "CODE") ReadAreaToImage(i, *Host().code, kDigits, kNoSelector);
  }
}

void EpromCore::VerifyChip() {
  PrepareSocketPort(true);
  for (std::size_t i : TickedAreas()) {
    if (FAreas[i].AreaType == "CODE") CompareAreaWithChip(i, Host().code, kDigits, kNoSelector);
  }
}

void EpromCore::WriteChip() {
  PrepareSocketPort(false);
  for (std::size_t i : TickedAreas()) {
    if (FAreas[i].AreaType == "CODE") WriteAreaFromImage(i, *Host().code, kDigits, kNoSelector);
  }
}

void EpromCore::BlankCheckChip() {
  PrepareSocketPort(true);
  for (std::size_t i : TickedAreas()) {
    if (FAreas[i].AreaType == "CODE") CompareAreaWithChip(i, nullptr, kDigits, kNoSelector);
  }
  FinishBlankCheck();
}

}  // namespace zembrix
