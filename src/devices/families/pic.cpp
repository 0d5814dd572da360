// PIC in the programmer's socket: the routines behind Read, Verify, Write, Erase and Blank check.
#include "devices/families/pic.h"

#include <cstdio>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/pic_config_checks.h"
#include "devices/protocol.h"
#include "devices/verify_listing.h"
#include "image/integer_text.h"
#include "link/comm_errors.h"
#include "link/send_thread.h"
#include "text/translate.h"

namespace zembrix {

namespace {

constexpr int kCodeDigits = 2;
constexpr int kEepromDigits = 4;
constexpr int kConfigDigits = 2;
constexpr int kIdDigits = 4;
constexpr int kEepromSelector = 1;
constexpr int kConfigSelector = 2;
constexpr std::uint16_t kErasedId = 0xFFFF;
// The device ID word in the configuration space; its bits 4:0 are the silicon revision.
constexpr std::int32_t kDeviceIdAddress = 0x2006;
constexpr std::uint16_t kDeviceIdMask = 0x3FE0;

std::string Hex4(std::uint16_t value) {
  return FormatHex(value, 4);
}

}  // namespace

std::string IdWordsLine(std::uint16_t id) {
  std::string line;
  for (int shift = 12; shift >= 0; shift -= 4) {
    line += Hex4(static_cast<std::uint16_t>(0x3FF0 | ((id >> shift) & 0xF)));
  }
  return line;
}

std::uint16_t IdFromLocations(std::span<const std::uint8_t> low_bytes) {
  std::uint16_t id = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t byte = i < low_bytes.size() ? low_bytes[i] : 0;
    id = static_cast<std::uint16_t>(id << 4 | (byte & 0xF));
  }
  return id;
}

std::uint16_t ParseIdText(std::string_view text) {
  const auto not_valid = [&] {
    return EDeviceError("'" + std::string(text) + "' is not a valid ID: use 1 to 4 hex digits");
  };
  if (text.empty()) throw not_valid();
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) throw not_valid();
    value = value << 4 | static_cast<std::uint32_t>(digit);
    if (value > 0xFFFF) throw ERangeError();
  }
  return static_cast<std::uint16_t>(value);
}

PicSocketCore::PicSocketCore(DeviceHost& host) : SocketFamilyCore(host, "S 2", true) {}

void PicSocketCore::ReadChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    const std::string& type = Areas()[i].AreaType;
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      Link().ReadAreaToImage(i, Host().CodeImage(), kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      Link().ReadAreaToImage(i, Host().EepromImage(), kEepromDigits, kEepromSelector);
    } else if (kind == AreaKind::akConfig) {
      ReadConfigWord(i, type);
    } else if (kind == AreaKind::akId) {
      ReadIdWords(i);
    }
  }
}

std::uint16_t PicSocketCore::ReadConfigValue(std::size_t area) {
  // A short reply must not leave the bytes of an earlier read in the value.
  buffer_.fill(0);
  Link().ReadAreaToBuffer(area, buffer_, kBufferHighestIndex, kConfigDigits, kConfigSelector);
  return static_cast<std::uint16_t>(buffer_[0] << 8 | buffer_[1]);
}

std::uint16_t PicSocketCore::ReadIdValue(std::size_t area) {
  buffer_.fill(0);
  Link().ReadAreaToBuffer(area, buffer_, kBufferHighestIndex, kIdDigits, kConfigSelector);
  return IdFromLocations(buffer_);
}

void PicSocketCore::ReadConfigWord(std::size_t area, std::string_view area_type) {
  const std::uint16_t word = ReadConfigValue(area);
  OnMainThread([&] { State().DecodeParams(area_type, word, PatternField::kPattern1); });
}

void PicSocketCore::ReadIdWords(std::size_t area) {
  const std::uint16_t id = ReadIdValue(area);
  char text[8];
  std::snprintf(text, sizeof text, "%4X", static_cast<unsigned>(id));
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;
    State().ChangeNodes([&](TNodesData& nodes) {
      TNodeData& node = nodes[static_cast<std::size_t>(*param)];
      node.Text = node.Caption + " : " + text;
      MarkRead(nodes, *param);
    });
  });
}

void PicSocketCore::WriteChip() {
  Link().PreparePort(false);
  CheckSignature(DeviceOperation::opWrite);
  for (std::size_t i : State().TickedAreas()) {
    const std::string& type = Areas()[i].AreaType;
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      Link().WriteAreaFromImage(i, Host().CodeImage(), kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      Link().WriteAreaFromImage(i, Host().EepromImage(), kEepromDigits, kEepromSelector);
    } else if (kind == AreaKind::akConfig) {
      WriteConfigWord(i, type);
    } else if (kind == AreaKind::akId) {
      WriteIdWords(i);
    }
  }
}

void PicSocketCore::WriteConfigWord(std::size_t area, std::string_view area_type) {
  Link().WriteAreaValue(area, Hex4(State().EncodeParams(area_type, PatternField::kPattern1)),
                        kConfigSelector);
}

void PicSocketCore::WriteIdWords(std::size_t area) {
  const auto param = State().FindParam("ID");
  if (!param) return;
  const auto choices = ChoicesOf(Nodes(), *param);
  if (choices.empty()) throw EDeviceError("The parameter \"ID\" has no choice holding the ID to write");
  const std::uint16_t id = ParseIdText(Nodes()[static_cast<std::size_t>(choices.front())].Text);
  Link().WriteAreaValue(area, IdWordsLine(id), kConfigSelector);
}

void PicSocketCore::CheckSignature(DeviceOperation operation) {
  if (State().Signature().empty()) return;
  // A block read of the one word, as the configuration word is read: a byte pair of 2-digit values.
  const TAreaData device_id{"Device ID", "CONFIG", kDeviceIdAddress,  kDeviceIdAddress,
                            14,          {},       AreaKind::akConfig};
  Thread().SetEventChar('\n');
  buffer_.fill(0);
  try {
    zembrix::ReadAreaToBuffer(Thread(), device_id, buffer_, kBufferHighestIndex, kConfigDigits,
                              kConfigSelector);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& error) {
    // A programmer that cannot read the word must not make every Write impossible: the user decides.
    std::string why = error.what();
    why = why.substr(0, why.find('\n'));
    OperationFinding finding;
    finding.kind = FindingKind::kAsk;
    finding.rule = "signature";
    finding.text = TrFormat(
        "The programmer could not read the chip's device ID (%s): it is not known whether %s "
        "is in the socket.",
        {why, ItemCaption});
    finding.cli_override = "--force";
    finding.question =
        Tr(operation == DeviceOperation::opErase ? TrMark("Erase it anyway?") : TrMark("Write it anyway?"));
    ConfirmFinding(finding);
    Thread().Purge();  // whatever the refusal left on the line
    return;
  }
  const auto id = static_cast<std::uint16_t>((buffer_[0] << 8 | buffer_[1]) & kDeviceIdMask);
  CheckChipSignature(operation, Hex4(id));
}

void PicSocketCore::EraseChip() {
  Link().PreparePort(false);
  CheckSignature(DeviceOperation::opErase);
  ExchangeCommand(Thread(), "E 0 FF\r");
}

void PicSocketCore::CompareConfig(std::size_t area, std::uint16_t expected, std::uint16_t mask) {
  const std::uint16_t chip = ReadConfigValue(area);
  if ((chip & mask) != (expected & mask)) {
    Errors().push_back(ValueDifferenceLine(Areas()[area].AreaType, expected & mask, chip & mask));
  }
}

void PicSocketCore::CompareId(std::size_t area, std::string_view expected_text, std::uint16_t expected) {
  const std::uint16_t chip = ReadIdValue(area);
  if (chip != expected) Errors().push_back(IdDifferenceLine(expected_text, Hex4(chip)));
}

void PicSocketCore::VerifyChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    const std::string& type = Areas()[i].AreaType;
    const AreaKind kind = Areas()[i].Kind;
    if (kind == AreaKind::akCode) {
      CompareAreaWithChip(i, &Host().CodeImage(), kCodeDigits, kNoSelector);
    } else if (kind == AreaKind::akEeprom) {
      CompareAreaWithChip(i, &Host().EepromImage(), kEepromDigits, kEepromSelector);
    } else if (kind == AreaKind::akConfig) {
      const auto [value, mask] = BuildValueAndMask(type);
      CompareConfig(i, value, mask);
    } else if (kind == AreaKind::akId) {
      const auto param = State().FindParam("ID");
      if (!param) continue;  // nothing to compare with
      const auto choices = ChoicesOf(Nodes(), *param);
      if (choices.empty()) throw EDeviceError("The parameter \"ID\" has no choice holding the ID to compare");
      const std::string& text = Nodes()[static_cast<std::size_t>(choices.front())].Text;
      CompareId(i, text, ParseIdText(text));
    }
  }
}

void PicSocketCore::BlankCheckChip() {
  Link().PreparePort(true);
  for (std::size_t i : State().TickedAreas()) {
    const TAreaData& area = Areas()[i];
    if (area.Kind == AreaKind::akCode) {
      CompareAreaWithChip(i, nullptr, kCodeDigits, kNoSelector);
    } else if (area.Kind == AreaKind::akEeprom) {
      CompareAreaWithChip(i, nullptr, kEepromDigits, kEepromSelector);
    } else if (area.Kind == AreaKind::akConfig) {
      // An erased configuration word has every implemented bit set.
      const std::uint16_t erased = WidthMask(area.Width);
      CompareConfig(i, erased, erased);
    } else if (area.Kind == AreaKind::akId) {
      CompareId(i, Hex4(kErasedId), kErasedId);
    }
  }
  FinishBlankCheck();
}

std::vector<OperationFinding> PicSocketCore::FindingsBefore(DeviceOperation operation) const {
  std::vector<OperationFinding> findings = DeviceCore::FindingsBefore(operation);
  AddPicFindings(findings, *this, operation, false);
  return findings;
}

}  // namespace zembrix
