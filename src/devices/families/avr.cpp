// AVR in the programmer's socket: the routines behind Read, Verify, Write, Erase and Blank check.
#include "devices/families/avr.h"

#include <cstdio>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/protocol.h"
#include "devices/verify_listing.h"
#include "text/hex_digits.h"

namespace zembrix {

namespace {

constexpr int kCodeDigits = 2;
constexpr int kEepromDigits = 2;
constexpr int kEepromSelector = 1;
constexpr int kConfigSelector = 2;
// The combined byte has eight bits: no pattern bit above them can be read back, so none is compared.
constexpr std::uint16_t kCombinedByteMask = 0x00FF;

}  // namespace

AvrSocketCore::AvrSocketCore(DeviceHost& host) : SocketFamilyCore(host, "S 3", true) {}

void AvrSocketCore::ReadChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    const std::string& type = Areas()[i].AreaType;
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      Link().ReadAreaToImage(i, Host().CodeImage(), kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      Link().ReadAreaToImage(i, Host().EepromImage(), kEepromDigits, kEepromSelector);
    } else if (kind == AreaKind::akLockBits || kind == AreaKind::akFuses) {
      if (Areas()[i].Readable) {
        ReadFuseByte(type);
      } else {
        // Not in the byte the programmer answers: the choices shown are not the chip's.
        OnMainThread([&] { State().MarkNotRead(type); });
      }
    }
  }
  ReadSignature();
}

void AvrSocketCore::VerifyChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    const std::string& type = Areas()[i].AreaType;
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      CompareAreaWithChip(i, &Host().CodeImage(), kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      CompareAreaWithChip(i, &Host().EepromImage(), kEepromDigits, kEepromSelector);
    } else if ((kind == AreaKind::akLockBits || kind == AreaKind::akFuses) && Areas()[i].Readable) {
      VerifyFuseByte(type);
    }
  }
  // The signature is shown as after a Read, not compared: the tree holds no expected one once read.
  ReadSignature();
}

void AvrSocketCore::BlankCheckChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      CompareAreaWithChip(i, nullptr, kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      CompareAreaWithChip(i, nullptr, kEepromDigits, kEepromSelector);
    }
    // Lock and fuse bits are settings, not contents: an erased chip keeps its fuses.
  }
  FinishBlankCheck();
}

void AvrSocketCore::WriteChip() {
  Link().PreparePort(false);
  CheckSignature(DeviceOperation::opWrite);
  for (std::size_t i : State().TickedAreas()) {
    const std::string& type = Areas()[i].AreaType;
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      Link().WriteAreaFromImage(i, Host().CodeImage(), kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      Link().WriteAreaFromImage(i, Host().EepromImage(), kEepromDigits, kEepromSelector);
    } else if (kind == AreaKind::akLockBits || kind == AreaKind::akFuses) {
      WriteFuseByte(i, type);
    }
  }
}

void AvrSocketCore::EraseChip() {
  Link().PreparePort(false);
  CheckSignature(DeviceOperation::opErase);
  ExchangeCommand(Thread(), "E\r");
}

std::uint8_t AvrSocketCore::ReadCombinedByte() {
  const std::string text = ExchangeFixedReply(Thread(), kReadFuseLine, kFuseReplyChars, 2);
  return static_cast<std::uint8_t>(ParseReplyHex(text));
}

std::uint8_t AvrSocketCore::ReadFuseByte(std::string_view area_type) {
  const std::uint8_t byte = ReadCombinedByte();
  OnMainThread([&] { State().DecodeParams(area_type, byte, PatternField::kPattern1); });
  return byte;
}

void AvrSocketCore::VerifyFuseByte(std::string_view area_type) {
  const std::uint8_t chip = ReadCombinedByte();
  const auto [value, mask] = BuildValueAndMask(area_type);
  const std::uint16_t compared = mask & kCombinedByteMask;
  if ((chip & compared) != (value & compared)) {
    Errors().push_back(ValueDifferenceLine(area_type, value & compared, chip & compared));
  }
}

void AvrSocketCore::ReadSignature() {
  const std::string signature = ExchangeFixedReply(Thread(), kReadSignatureLine, kSignatureReplyChars, 6);
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;  // no place to show it: read and dropped
    if (ChoicesOf(Nodes(), *param).empty()) {
      throw EDeviceError("The parameter \"ID\" has no choice to show the signature in");
    }
    State().ShowChipText(*param, signature);
  });
}

void AvrSocketCore::CheckSignature(DeviceOperation operation) {
  if (State().Signature().empty()) return;
  CheckChipSignature(operation, ExchangeFixedReply(Thread(), kReadSignatureLine, kSignatureReplyChars, 6));
}

void AvrSocketCore::WriteFuseByte(std::size_t area, std::string_view area_type) {
  const std::uint16_t value = State().EncodeParams(area_type, PatternField::kPattern2);
  Link().WriteAreaValue(area, FormatHex(value, 2), kConfigSelector);
}

}  // namespace zembrix
