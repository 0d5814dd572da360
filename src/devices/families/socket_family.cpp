// The shared part of the socket families: routine selection, area comparison and the blank outcome.
#include "devices/families/socket_family.h"

#include "devices/description.h"
#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/verify_listing.h"
#include "image/integer_text.h"
#include "link/send_thread.h"

namespace zembrix {

SocketFamilyCore::SocketFamilyCore(DeviceHost& host, std::string family_code, bool swap_hex_bytes)
    : DeviceCore(host), board_(*this, std::move(family_code)) {
  host.swap_hex_bytes = swap_hex_bytes;
}

void SocketFamilyCore::SelectRoutine(DeviceOperation operation) {
  if (operation == DeviceOperation::opVerify || operation == DeviceOperation::opBlankCheck) {
    Errors().clear();
    outcome_.clear();
  }
  std::function<void()> routine = RoutineFor(operation);
  if (!routine) {
    SetRoutine(nullptr);
    return;
  }
  SetRoutine([this, routine = std::move(routine)] { board_.RunRoutineOnPort(routine); });
}

std::function<void()> SocketFamilyCore::RoutineFor(DeviceOperation operation) {
  switch (operation) {
    case DeviceOperation::opRead:
      return [this] { ReadChip(); };
    case DeviceOperation::opVerify:
      return [this] { VerifyChip(); };
    case DeviceOperation::opWrite:
      return [this] { WriteChip(); };
    case DeviceOperation::opErase:
      return [this] { EraseChip(); };
    case DeviceOperation::opBlankCheck:
      return [this] { BlankCheckChip(); };
  }
  return {};
}

void SocketFamilyCore::CompareAreaWithChip(std::size_t area, const MemoryImage* image, int digits,
                                           int selector) {
  const TAreaData& data = Areas().at(area);
  const GridSetup setup = zembrix::ApplyAreaToGrid(data);
  MemoryImage scratch;
  ApplyGridSetup(setup, scratch);
  board_.ReadAreaToImage(area, scratch, digits, selector);
  const std::uint16_t mask = WidthMask(data.Width);
  if (image) {
    UnlistedErrors() += UnlistedBeyondLimit(CompareAreaCells(
        Errors(), data.Caption, data.Width, image->Bytes(), image->DefaultData(), scratch.Bytes(), mask));
  } else {
    UnlistedErrors() += UnlistedBeyondLimit(
        CompareAreaWithErased(Errors(), data.Caption, data.Width, scratch.Bytes(), setup.DefaultData, mask));
  }
}

ValueAndMask SocketFamilyCore::BuildValueAndMask(std::string_view area_type) const {
  return zembrix::BuildValueAndMask(Nodes(), area_type);
}

void SocketFamilyCore::OnMainThread(const std::function<void()>& fn) {
  Thread().SyncCall(fn);
}

void SocketFamilyCore::FinishBlankCheck() {
  if (Errors().empty()) outcome_ = kDeviceIsBlank;
}

std::uint16_t ParseReplyHex(std::string_view text) {
  const auto value = ParseHexDigits(text, 4);
  if (!value) throw EDeviceError(kNotValidAnswer);
  return static_cast<std::uint16_t>(*value);
}

}  // namespace zembrix
