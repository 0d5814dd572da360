// AVR in circuit: lines, the instruction transfer, area routines and the Read, Write and Erase routines.
#include "devices/families/avr_icp.h"

#include <algorithm>
#include <cstdio>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/verify_listing.h"
#include "image/memory_image.h"
#include "link/send_thread.h"
#include "text/hex_digits.h"

namespace zembrix {

namespace {

constexpr std::uint8_t kProgrammingEnable = 0xAC;
constexpr std::uint8_t kEnableEcho = 0x53;
constexpr std::uint8_t kChipErase = 0x80;
constexpr std::uint8_t kReadProgram = 0x20;
constexpr std::uint8_t kWriteProgram = 0x40;
constexpr std::uint8_t kReadEeprom = 0xA0;
constexpr std::uint8_t kWriteEeprom = 0xC0;
constexpr std::uint8_t kReadLockAndFuses = 0x58;
constexpr std::uint8_t kReadSignature = 0x30;
constexpr std::uint8_t kHighByte = 0x08;
constexpr const char* kLockedSignature = "000102";

// Bytes are given 7 ms and the chip erase 20 ms on every part; the AT90S4433 and AT90S8535 program their
// lock and fuse bits in a cycle of their own, which ends before the next instruction may come.
constexpr AvrIcpPart kDefaultPart{true, 7, 20, 0};
constexpr AvrIcpPart kAt90s1200{false, 7, 20, 0};
constexpr AvrIcpPart kWithFuseCycle{true, 7, 20, 10};

std::uint8_t Hi(std::int64_t p) {
  return static_cast<std::uint8_t>((p >> 8) & 0xFF);
}
std::uint8_t Lo(std::int64_t p) {
  return static_cast<std::uint8_t>(p & 0xFF);
}

}  // namespace

const AvrIcpPart& AvrIcpPartFor(std::string_view device_name) {
  auto is = [&](std::string_view part) { return device_name.substr(0, part.size()) == part; };
  if (is("AT90S1200")) return kAt90s1200;
  if (is("AT90S4433") || is("AT90S8535")) return kWithFuseCycle;
  return kDefaultPart;
}

AvrIcpCore::AvrIcpCore(DeviceHost& host)
    : IcpFamilyCore(host),
      link_([this]() -> IcpAdapter& { return Adapter(); }, [this] { return Holding(); }) {}

std::optional<DescriptionError> AvrIcpCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                              const std::string& name) {
  part_ = &AvrIcpPartFor(name);
  return IcpFamilyCore::LoadFromCatalogue(catalogue, name);
}

// --- Protocol

void AvrIcpCore::EnableProgramming() {
  link_.SetDataLine(0);
  link_.SetClockLine(false);
  link_.SetResetLine(1);
  Wait(5);
  link_.SetResetLine(0);
  Wait(20);
  if (!part_->enable_echo) {
    // No echo to wait for: one Programming Enable, and the signature tells whether the chip took it
    // (a locked chip answers 00 01 02).
    link_.Transfer(kProgrammingEnable, kEnableEcho, 0x00, 0x00, TransferAnswer::kNone);
    const std::string signature = SignatureHex();
    if (signature.substr(0, 2) == "1E" || signature == kLockedSignature) return;
    throw EDeviceError(kNotAnswerFromDevice);
  }
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    const std::uint16_t r =
        link_.Transfer(kProgrammingEnable, kEnableEcho, 0x00, 0x00, TransferAnswer::kThird);
    if ((r >> 8) == kEnableEcho) return;
    link_.ClockPulse();  // out of step: shift the chip's frame by one bit and try again
  }
  throw EDeviceError(kNotAnswerFromDevice);
}

// --- Areas

void AvrIcpCore::ReadArea(std::size_t row, MemoryImage& image, std::uint8_t instruction) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const IcpAreaBounds bounds = BoundsOf(area);
  if (bounds.count == 0) return;
  AreaDifferences differences(Errors(), area.Caption, bounds.width, &UnlistedErrors());
  // The Verify after a Write that erased first reads back only the bytes it programmed: an erased byte of
  // the image is taken as read.
  const bool written_only = VerifyingWrittenOnly();
  const bool words = bounds.width > 8;
  // A block of reads is one exchange, as a page is in the page-mode family.
  constexpr std::int64_t batch = 64;
  std::vector<AvrInstruction> in;
  std::vector<std::int64_t> index_of;  // the image byte each instruction of the batch reads
  std::vector<std::uint8_t> got;       // the batch's image bytes as the chip gave them
  for (std::int64_t first = 0; first < bounds.count; first += batch) {
    StopCheck();
    const std::int64_t n = std::min(batch, bounds.count - first);
    const std::int64_t first_index = words ? 2 * first : first;
    got.assign(static_cast<std::size_t>(words ? 2 * n : n), 0xFF);
    in.clear();
    index_of.clear();
    auto read = [&](std::uint8_t code, std::int64_t p, std::int64_t index) {
      if (written_only && image.GetByte(index) == 0xFF) return;
      in.push_back(AvrSerialLink::InstructionOf(code, Hi(p), Lo(p), 0, TransferAnswer::kFourth));
      index_of.push_back(index);
    };
    for (std::int64_t p = first; p < first + n; ++p) {
      if (words) {
        read(instruction + kHighByte, p, 2 * p);
        read(instruction, p, 2 * p + 1);
      } else {
        read(instruction, p, p);
      }
    }
    const std::vector<std::uint16_t> answers =
        in.empty() ? std::vector<std::uint16_t>() : link_.TransferBatch(in);
    for (std::size_t k = 0; k < in.size(); ++k)
      got[static_cast<std::size_t>(index_of[k] - first_index)] = static_cast<std::uint8_t>(answers[k] & 0xFF);
    for (std::int64_t p = first; p < first + n; ++p) {
      // Abort takes effect at the next word, as when each word was its own exchange.
      if (p > first) StopCheck();
      if (words) {
        const std::uint8_t hi = got[static_cast<std::size_t>(2 * (p - first))];
        const std::uint8_t lo = got[static_cast<std::size_t>(2 * (p - first) + 1)];
        const auto w = static_cast<std::uint16_t>(hi << 8 | lo);
        if (Verifying()) {
          const auto source =
              static_cast<std::uint16_t>(image.GetByte(2 * p) << 8 | image.GetByte(2 * p + 1));
          if (source != w) differences.Add(static_cast<std::uint32_t>(p), source, w);
        } else {
          image.SetByte(2 * p + 1, lo);
          image.SetByte(2 * p, hi);
        }
      } else {
        const std::uint8_t b = got[static_cast<std::size_t>(p - first)];
        if (Verifying()) {
          if (image.GetByte(p) != b) differences.Add(static_cast<std::uint32_t>(p), image.GetByte(p), b);
        } else {
          image.SetByte(p, b);
        }
      }
      ShowProgress(PercentOf(p, bounds.count));
    }
  }
}

void AvrIcpCore::WriteArea(std::size_t row, MemoryImage& image, std::uint8_t instruction) {
  ResetProgress();
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  // Programming an FF flash byte changes no bit, so it is never sent; an EEPROM byte erases itself before
  // it is written, so an FF one is left out only right after the chip erase.
  const bool skip_erased = instruction == kWriteProgram || write_erased_;
  auto write = [&](std::uint8_t first, std::int64_t p, std::uint8_t value) {
    if (skip_erased && value == 0xFF) return;
    link_.Transfer(first, Hi(p), Lo(p), value, TransferAnswer::kNone);
    Wait(part_->byte_ms);
  };
  for (std::int64_t p = 0; p < bounds.count; ++p) {
    StopCheck();
    if (bounds.width > 8) {
      write(instruction + kHighByte, p, image.GetByte(2 * p));
      write(instruction, p, image.GetByte(2 * p + 1));
    } else {
      write(instruction, p, image.GetByte(p));
    }
    ShowProgress(PercentOf(p, bounds.count));
  }
}

ValueAndMask AvrIcpCore::BuildValueAndMask(std::string_view area_type) const {
  return zembrix::BuildValueAndMask(Nodes(), area_type);
}

void AvrIcpCore::ReadFuseByte(std::size_t row) {
  const TAreaData& area = Areas().at(row);
  const std::string& area_type = area.AreaType;
  if (!area.Readable) {
    // The chip has no instruction that gives these bits back: nothing to compare, nothing to show as read.
    if (!Verifying()) OnMainThread([&] { State().MarkNotRead(area_type); });
    return;
  }
  const auto instruction =
      area.ReadInstruction >= 0 ? static_cast<std::uint8_t>(area.ReadInstruction) : kReadLockAndFuses;
  const auto r = static_cast<std::uint8_t>(
      link_.Transfer(instruction, 0x00, 0x00, 0x00, TransferAnswer::kFourth) & 0xFF);
  if (Verifying()) {
    const ValueAndMask expected = BuildValueAndMask(area_type);
    const unsigned chip = r & expected.mask;
    const unsigned source = expected.value & expected.mask;
    if (chip != source) Errors().push_back(ValueDifferenceLine(area_type, source, chip));
  } else {
    OnMainThread([&] { State().DecodeParams(area_type, r, PatternField::kPattern1); });
  }
}

void AvrIcpCore::WriteFuseByte(std::string_view area_type) {
  const std::uint16_t value = State().EncodeParams(area_type, PatternField::kPattern2);
  if (value > 0xFF) throw ERangeError();
  link_.Transfer(kProgrammingEnable, static_cast<std::uint8_t>(value), 0x00, 0x00, TransferAnswer::kNone);
  if (part_->fuse_ms > 0) Wait(part_->fuse_ms);
}

void AvrIcpCore::ReadSignature() {
  std::string text;
  for (std::uint8_t index = 0; index < 3; ++index) {
    const unsigned b = link_.Transfer(kReadSignature, 0x00, index, 0x00, TransferAnswer::kFourth) & 0xFF;
    AppendHex(text, b, 2);
    text += ' ';
  }
  ShowSignature(text);
}

std::string AvrIcpCore::SignatureHex() {
  std::string chip;
  for (std::uint8_t index = 0; index < 3; ++index)
    AppendHex(chip, link_.Transfer(kReadSignature, 0x00, index, 0x00, TransferAnswer::kFourth) & 0xFF, 2);
  return chip;
}

void AvrIcpCore::CheckSignature(DeviceOperation operation) {
  const std::string chip = SignatureHex();
  if (chip == kLockedSignature) {
    // The lock bits hide the signature; only the erase clears them, so an Erase goes ahead.
    if (operation == DeviceOperation::opErase) return;
    throw EDeviceError(Tr(kAvrLockedText));
  }
  if (State().Signature().empty()) return;
  CheckChipSignature(operation, chip);
}

void AvrIcpCore::ShowSignature(const std::string& text) {
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;
    State().ShowChipText(*param, text);  // nothing when it has no choice to show it in
  });
}

// --- Routines

void AvrIcpCore::ReadChip() {
  Thread().Purge();
  EnableProgramming();
  for (std::size_t row : State().TickedAreas()) {
    const AreaKind kind = Areas()[row].Kind;
    if (kind == AreaKind::akCode) {
      ReadArea(row, Host().CodeImage(), kReadProgram);
    } else if (kind == AreaKind::akEeprom) {
      ReadArea(row, Host().EepromImage(), kReadEeprom);
    } else if (kind == AreaKind::akLockBits || kind == AreaKind::akFuses) {
      ReadFuseByte(row);
    }
  }
  ReadSignature();  // shown in Verify too, never compared
}

void AvrIcpCore::WriteChip() {
  Thread().Purge();
  EnableProgramming();
  const std::vector<std::size_t> rows = State().TickedAreas();
  const bool writes_code = std::any_of(
      rows.begin(), rows.end(), [&](std::size_t row) { return Areas()[row].Kind == AreaKind::akCode; });
  write_erased_ = false;
  if (writes_code && EraseBeforeWrite().value_or(true)) {
    // A locked chip is unlocked by the erase this Write makes anyway; its signature is checked after it.
    if (SignatureHex() == kLockedSignature) {
      link_.Transfer(kProgrammingEnable, kChipErase, 0x00, 0x00, TransferAnswer::kNone);
      Wait(part_->erase_ms);
      CheckSignature(DeviceOperation::opWrite);
    } else {
      CheckSignature(DeviceOperation::opWrite);
      link_.Transfer(kProgrammingEnable, kChipErase, 0x00, 0x00, TransferAnswer::kNone);
      Wait(part_->erase_ms);
    }
    write_erased_ = true;
    SetWriteSkippedErased(true);
  } else {
    CheckSignature(DeviceOperation::opWrite);
  }
  for (std::size_t row : rows) {
    const std::string& type = Areas()[row].AreaType;
    const AreaKind kind = Areas()[row].Kind;
    if (kind == AreaKind::akCode) {
      WriteArea(row, Host().CodeImage(), kWriteProgram);
    } else if (kind == AreaKind::akEeprom) {
      WriteArea(row, Host().EepromImage(), kWriteEeprom);
    } else if (kind == AreaKind::akLockBits || kind == AreaKind::akFuses) {
      WriteFuseByte(type);
    }
  }
}

void AvrIcpCore::EraseChip() {
  Thread().Purge();
  EnableProgramming();
  CheckSignature(DeviceOperation::opErase);
  link_.Transfer(kProgrammingEnable, kChipErase, 0x00, 0x00, TransferAnswer::kNone);
  Wait(part_->erase_ms);
}

}  // namespace zembrix
