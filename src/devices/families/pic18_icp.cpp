// PIC18F K-series in circuit: lines, the 4-bit command protocol, the area routines and the Read, Write,
// Erase and Blank check routines.
#include "devices/families/pic18_icp.h"

#include <algorithm>
#include <set>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/pic_config_checks.h"
#include "devices/verify_listing.h"
#include "image/memory_image.h"
#include "link/send_thread.h"
#include "text/hex_digits.h"
#include "timing/busy_wait.h"
#include "timing/loop_time.h"

namespace zembrix {

using namespace pic18_icsp;

namespace {

// The clock-high phase: the parts need 40 ns; a tenth of a microsecond leaves a margin and keeps a
// byte-by-byte read of a 64 KiB part from spending its time in busy-waits.
constexpr double kClockHighUs = 0.1;
constexpr std::uint32_t kLowVoltageKey = 0x4D434850;
constexpr std::uint32_t kIdAddress = 0x200000;
constexpr int kIdBytes = 8;
constexpr std::uint32_t kConfigAddress = 0x300000;
constexpr int kConfigBytes = 14;
constexpr std::uint32_t kEraseControl = 0x3C0004;
constexpr std::uint32_t kDeviceIdAddress = 0x3FFFFE;
constexpr std::uint16_t kDeviceIdMask = 0xFFE0;  // the revision bits 4:0 left out
// Where the toolchain puts the data EEPROM in a HEX file.
constexpr std::int64_t kFileEepromAddress = 0xF00000;
// The chip erase's values for 3C0005h and 3C0004h.
constexpr std::uint8_t kChipEraseHigh = 0x0F;
constexpr std::uint8_t kChipEraseLow = 0x8F;

// The core instructions (access bank): MOVLW k, MOVWF f, MOVF f,W, BSF/BCF EECON1,b and NOP.
constexpr std::uint16_t Movlw(std::uint8_t k) {
  return static_cast<std::uint16_t>(0x0E00 | k);
}
constexpr std::uint16_t Movwf(std::uint8_t file) {
  return static_cast<std::uint16_t>(0x6E00 | file);
}
constexpr std::uint16_t MovfToW(std::uint8_t file) {
  return static_cast<std::uint16_t>(0x5000 | file);
}
constexpr std::uint8_t kTblptrU = 0xF8, kTblptrH = 0xF7, kTblptrL = 0xF6, kTablat = 0xF5;
constexpr std::uint8_t kEecon1 = 0xA6, kEedata = 0xA8, kEeadr = 0xA9, kEeadrH = 0xAA;
enum Eecon1Bit { kRd = 0, kWr = 1, kWren = 2, kCfgs = 6, kEepgd = 7 };
constexpr std::uint16_t Bsf(Eecon1Bit bit) {
  return static_cast<std::uint16_t>(0x8000 | bit << 9 | kEecon1);
}
constexpr std::uint16_t Bcf(Eecon1Bit bit) {
  return static_cast<std::uint16_t>(0x9000 | bit << 9 | kEecon1);
}
constexpr std::uint16_t kNop = 0x0000;

constexpr FamilyKey kWriteBuffer{"WriteBuffer", 8, 128};
constexpr FamilyKey kKeyEntry{"KeyEntry", 0, 1};
constexpr FamilyKey kWaitProgramUs{"WaitProgramUs", 0, 1000000};
constexpr FamilyKey kWaitConfigUs{"WaitConfigUs", 0, 1000000};
constexpr FamilyKey kWaitEraseUs{"WaitEraseUs", 0, 1000000};
constexpr FamilyKey kWaitEepromUs{"WaitEepromUs", 0, 1000000};
constexpr FamilyKey kWaitDischargeUs{"WaitDischargeUs", 0, 1000000};

// The first sent bit is bit 0 of a sequence; the key goes most significant bit first.
std::uint32_t Reversed(std::uint32_t value) {
  std::uint32_t out = 0;
  for (int bit = 0; bit < 32; ++bit) out |= ((value >> bit) & 1u) << (31 - bit);
  return out;
}

bool IsConfigArea(const TAreaData& area) {
  return area.AreaType.rfind("CONFIG", 0) == 0 &&
         area.StartAddr >= static_cast<std::int32_t>(kConfigAddress) &&
         area.StartAddr < static_cast<std::int32_t>(kConfigAddress) + kConfigBytes;
}

bool AllErased(const MemoryImage& image, std::int64_t first, std::int64_t n) {
  for (std::int64_t i = first; i < first + n; ++i)
    if (image.GetByte(i) != 0xFF) return false;
  return true;
}

// The "ID" parameter's text as the eight ID bytes (first location first); nothing when it is no such text.
std::optional<std::array<std::uint8_t, kIdBytes>> IdBytesOf(const std::string& text) {
  if (text.empty() || text.size() > 2 * kIdBytes) return std::nullopt;
  std::array<std::uint8_t, kIdBytes> bytes{};
  bytes.fill(0xFF);
  const std::string digits = std::string(2 * kIdBytes - text.size(), 'F') + text;
  for (int i = 0; i < kIdBytes; ++i) {
    const std::optional<std::uint32_t> byte = ParseHexDigits(std::string_view(digits).substr(2 * i, 2), 2);
    if (!byte) return std::nullopt;
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*byte);
  }
  return bytes;
}

}  // namespace

const FamilyKey kPic18IcpKeys[7] = {kWriteBuffer, kKeyEntry,     kWaitProgramUs,  kWaitConfigUs,
                                    kWaitEraseUs, kWaitEepromUs, kWaitDischargeUs};

Pic18IcpCore::Pic18IcpCore(DeviceHost& host) : IcpFamilyCore(host) {
  // Byte cells: the image holds the program memory as the toolchain's HEX file addresses it.
  host.swap_hex_bytes = false;
}

std::optional<DescriptionError> Pic18IcpCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                                const std::string& name) {
  const std::string section = "Chip " + name;
  part_.write_buffer = FamilyNumber(catalogue, section, kWriteBuffer, part_.write_buffer);
  part_.key_entry = FamilyNumber(catalogue, section, kKeyEntry, 1) != 0;
  part_.program_us = FamilyNumber(catalogue, section, kWaitProgramUs, part_.program_us);
  part_.config_us = FamilyNumber(catalogue, section, kWaitConfigUs, part_.config_us);
  part_.erase_us = FamilyNumber(catalogue, section, kWaitEraseUs, part_.erase_us);
  part_.eeprom_us = FamilyNumber(catalogue, section, kWaitEepromUs, part_.eeprom_us);
  part_.discharge_us = FamilyNumber(catalogue, section, kWaitDischargeUs, part_.discharge_us);
  return IcpFamilyCore::LoadFromCatalogue(catalogue, name);
}

void Pic18IcpCore::SelectRoutine(DeviceOperation operation) {
  blank_check_ = operation == DeviceOperation::opBlankCheck;
  if (!blank_check_) {
    IcpFamilyCore::SelectRoutine(operation);
    return;
  }
  // A Blank check reads every ticked area and compares it with the erased chip.
  SetVerifying(true);
  Errors().clear();
  SetRoutine([this] { RunRoutineWithIdleLines([this] { ReadChip(); }); });
}

// --- Lines and protocol

void Pic18IcpCore::SetLinesIdle() {
  Flush();
  Adapter().Set(IcpRole::kVpp, false);
  Adapter().Set(IcpRole::kDataOut, false);
  Adapter().Set(IcpRole::kClock, false);
}

void Pic18IcpCore::Flush() {
  if (held_.empty()) return;
  std::vector<BitSequence> batch;
  batch.swap(held_);
  Adapter().Clock(batch, {});
}

void Pic18IcpCore::Send(const BitSequence& sequence) {
  held_.push_back(sequence);
  if (!Holding()) Flush();
}

BitSequence Pic18IcpCore::Sequence(int bits, std::uint32_t out, std::uint32_t read) const {
  BitSequence sequence;
  sequence.clocking = BitClocking::kPicIcsp;
  sequence.count = static_cast<std::uint8_t>(bits);
  sequence.out = out;
  sequence.read = read;
  sequence.hold_rounds = DelayToRounds(kClockHighUs, LoopTimeUs());
  sequence.hold_us = kClockHighUs;
  return sequence;
}

void Pic18IcpCore::WaitUs(std::int32_t microseconds) {
  Wait((microseconds + 999) / 1000);
}

void Pic18IcpCore::EnterProgramMode() {
  SetLinesIdle();
  Wait(1);
  if (part_.key_entry) {
    // MCLR stays low while the key goes in; raising it then enters low-voltage programming.
    Send(Sequence(32, Reversed(kLowVoltageKey), 0));
    Flush();
    Adapter().Set(IcpRole::kDataOut, false);
    Wait(1);
  }
  Flush();
  Adapter().Set(IcpRole::kVpp, true);
  Wait(1);
}

void Pic18IcpCore::Command(int command, std::uint16_t payload) {
  Send(Sequence(20, static_cast<std::uint32_t>(command & 0xF) | std::uint32_t{payload} << 4, 0));
}

std::uint8_t Pic18IcpCore::ReadCommand(int command) {
  // The payload's first 8 clocks leave the line released (high); the chip drives the last 8.
  std::vector<BitSequence> batch;
  batch.swap(held_);
  batch.push_back(Sequence(20, static_cast<std::uint32_t>(command & 0xF) | 0xFFu << 4, 0xFFu << 12));
  std::vector<std::uint32_t> answers(batch.size());
  Adapter().Clock(batch, answers);
  return static_cast<std::uint8_t>(answers.back() >> 12);
}

void Pic18IcpCore::SetTablePointer(std::uint32_t address) {
  Core(Movlw(static_cast<std::uint8_t>(address >> 16)));
  Core(Movwf(kTblptrU));
  Core(Movlw(static_cast<std::uint8_t>(address >> 8)));
  Core(Movwf(kTblptrH));
  Core(Movlw(static_cast<std::uint8_t>(address)));
  Core(Movwf(kTblptrL));
}

void Pic18IcpCore::ProgrammingNop(std::int32_t hold_us) {
  // Three clocks of the NOP's command, the fourth held high while the cycle runs, then PGC low for the
  // discharge time and the NOP's payload.
  Send(Sequence(3, 0, 0));
  Flush();
  Adapter().Set(IcpRole::kDataOut, false);
  Adapter().Set(IcpRole::kClock, true);
  WaitUs(hold_us);
  Adapter().Set(IcpRole::kClock, false);
  WaitUs(part_.discharge_us);
  Send(Sequence(16, 0, 0));
}

void Pic18IcpCore::BulkErase(std::uint8_t high, std::uint8_t low) {
  SetTablePointer(kEraseControl + 1);
  Command(kTableWrite, static_cast<std::uint16_t>(high << 8 | high));
  SetTablePointer(kEraseControl);
  Command(kTableWrite, static_cast<std::uint16_t>(low << 8 | low));
  Core(kNop);
  // The erase runs from the next NOP's fourth clock; PGC and PGD stay low until it is over.
  Send(Sequence(4, 0, 0));
  WaitUs(part_.erase_us + part_.discharge_us);
  Send(Sequence(16, 0, 0));
}

void Pic18IcpCore::CheckSignature(DeviceOperation operation) {
  if (State().Signature().empty()) return;
  SetTablePointer(kDeviceIdAddress);
  const std::uint8_t low = ReadCommand(kTableReadPostInc);
  const std::uint8_t high = ReadCommand(kTableReadPostInc);
  CheckChipSignature(operation, FormatHex((high << 8 | low) & kDeviceIdMask, 4));
}

void Pic18IcpCore::SelectCodeSpace(bool configuration) {
  Core(Bsf(kEepgd));
  Core(configuration ? Bsf(kCfgs) : Bcf(kCfgs));
  Core(Bsf(kWren));
}

void Pic18IcpCore::SelectDataSpace() {
  Core(Bcf(kEepgd));
  Core(Bcf(kCfgs));
}

void Pic18IcpCore::SetEepromAddress(std::uint32_t address, bool high_byte) {
  Core(Movlw(static_cast<std::uint8_t>(address)));
  Core(Movwf(kEeadr));
  if (!high_byte) return;
  Core(Movlw(static_cast<std::uint8_t>(address >> 8)));
  Core(Movwf(kEeadrH));
}

// --- Reading

void Pic18IcpCore::ReadCode(std::size_t row, MemoryImage& image) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const std::int64_t count = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  if (count <= 0) return;
  AreaDifferences differences(Errors(), area.Caption, 8, &UnlistedErrors());
  // The Verify after a Write that erased first reads back only the rows it programmed.
  const bool written_only = VerifyingWrittenOnly();
  const std::int64_t rows = part_.write_buffer;
  bool pointer_set = false;
  for (std::int64_t first = 0; first < count; first += rows) {
    StopCheck();
    const std::int64_t n = std::min(rows, count - first);
    if (written_only && AllErased(image, first, n)) {
      pointer_set = false;
      ShowProgress(PercentOf(first + n, count));
      continue;
    }
    if (!pointer_set) SetTablePointer(static_cast<std::uint32_t>(area.StartAddr + first));
    pointer_set = true;
    for (std::int64_t i = first; i < first + n; ++i) {
      const std::uint8_t chip = ReadCommand(kTableReadPostInc);
      if (blank_check_) {
        if (chip != 0xFF) differences.Add(static_cast<std::uint32_t>(i), 0xFF, chip);
      } else if (Verifying()) {
        if (image.GetByte(i) != chip) differences.Add(static_cast<std::uint32_t>(i), image.GetByte(i), chip);
      } else {
        image.SetByte(i, chip);
      }
    }
    ShowProgress(PercentOf(first + n, count));
  }
}

void Pic18IcpCore::ReadEeprom(std::size_t row, MemoryImage& image) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const std::int64_t count = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  if (count <= 0) return;
  AreaDifferences differences(Errors(), area.Caption, 8, &UnlistedErrors());
  const bool written_only = VerifyingWrittenOnly();
  SelectDataSpace();
  for (std::int64_t i = 0; i < count; ++i) {
    StopCheck();
    if (written_only && image.GetByte(i) == 0xFF) continue;
    const auto address = static_cast<std::uint32_t>(area.StartAddr + i);
    SetEepromAddress(address, count > 256);
    Core(Bsf(kRd));
    Core(MovfToW(kEedata));
    Core(Movwf(kTablat));
    Core(kNop);
    const std::uint8_t chip = ReadCommand(kShiftOutTablat);
    if (blank_check_) {
      if (chip != 0xFF) differences.Add(static_cast<std::uint32_t>(i), 0xFF, chip);
    } else if (Verifying()) {
      if (image.GetByte(i) != chip) differences.Add(static_cast<std::uint32_t>(i), image.GetByte(i), chip);
    } else {
      image.SetByte(i, chip);
    }
    if (i % 16 == 15) ShowProgress(PercentOf(i + 1, count));
  }
  ShowProgress(100);
}

void Pic18IcpCore::ReadConfiguration(const std::vector<std::size_t>& rows) {
  SetTablePointer(kConfigAddress);
  std::array<std::uint8_t, kConfigBytes> bytes{};
  for (std::uint8_t& byte : bytes) byte = ReadCommand(kTableReadPostInc);
  for (std::size_t row : rows) {
    const TAreaData& area = Areas()[row];
    const std::uint8_t chip = bytes[static_cast<std::size_t>(area.StartAddr) - kConfigAddress];
    if (Verifying()) {
      // Only the bits the parameters define: the others do not exist and read 0.
      const ValueAndMask expected = BuildValueAndMask(Nodes(), area.AreaType);
      if ((chip & expected.mask) != (expected.value & expected.mask))
        Errors().push_back(
            ValueDifferenceLine(area.AreaType, expected.value & expected.mask, chip & expected.mask));
    } else {
      OnMainThread([&] { State().DecodeParams(area.AreaType, chip, PatternField::kPattern1); });
    }
  }
}

void Pic18IcpCore::ReadIds() {
  SetTablePointer(kIdAddress);
  std::string text;
  for (int i = 0; i < kIdBytes; ++i) AppendHex(text, ReadCommand(kTableReadPostInc), 2);
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;
    const std::vector<std::int32_t> choices = ChoicesOf(Nodes(), *param);
    std::string expected =
        choices.empty() ? std::string() : Nodes()[static_cast<std::size_t>(choices.front())].Text;
    if (blank_check_) expected = std::string(2 * kIdBytes, 'F');
    if (const auto bytes = IdBytesOf(expected)) {
      expected.clear();
      for (std::uint8_t byte : *bytes) AppendHex(expected, byte, 2);
    }
    if (Verifying()) {
      if (text != expected) Errors().push_back(IdDifferenceLine(expected, text));
    } else {
      State().ChangeNodes([&](TNodesData& nodes) {
        TNodeData& node = nodes[static_cast<std::size_t>(*param)];
        node.Text = node.Caption + " : " + text;
        MarkRead(nodes, *param);
      });
    }
  });
}

void Pic18IcpCore::ReadChip() {
  Thread().Purge();
  EnterProgramMode();
  std::vector<std::size_t> config_rows;
  for (std::size_t row : State().TickedAreas()) {
    const TAreaData& area = Areas()[row];
    if (area.Kind == AreaKind::akCode) {
      ReadCode(row, Host().CodeImage());
    } else if (area.Kind == AreaKind::akEeprom) {
      ReadEeprom(row, Host().EepromImage());
    } else if (area.Kind == AreaKind::akId) {
      ReadIds();
    } else if (IsConfigArea(area)) {
      config_rows.push_back(row);
    }
  }
  // What is erased in a configuration byte is the part's own default, not a blank pattern.
  if (!config_rows.empty() && !blank_check_) ReadConfiguration(config_rows);
}

// --- Writing

void Pic18IcpCore::WriteCode(std::size_t row, const MemoryImage& image) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const std::int64_t count = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  const std::int64_t size = part_.write_buffer;
  SelectCodeSpace(false);
  for (std::int64_t first = 0; first < count; first += size) {
    StopCheck();
    const std::int64_t n = std::min(size, count - first);
    // Just erased, a row of all ones is already what the image holds.
    if (erased_ && AllErased(image, first, n)) {
      ShowProgress(PercentOf(first + n, count));
      continue;
    }
    SetTablePointer(static_cast<std::uint32_t>(area.StartAddr + first));
    for (std::int64_t i = 0; i < size; i += 2) {
      const auto payload =
          static_cast<std::uint16_t>(image.GetByte(first + i) | image.GetByte(first + i + 1) << 8);
      Command(i + 2 < size ? kTableWritePostInc2 : kTableWriteStart, payload);
    }
    ProgrammingNop(part_.program_us);
    ShowProgress(PercentOf(first + n, count));
  }
}

void Pic18IcpCore::WriteIds() {
  std::string text;
  bool found = false;
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;
    found = true;
    const std::vector<std::int32_t> choices = ChoicesOf(Nodes(), *param);
    if (!choices.empty()) text = Nodes()[static_cast<std::size_t>(choices.front())].Text;
  });
  if (!found) return;
  const std::optional<std::array<std::uint8_t, kIdBytes>> bytes = IdBytesOf(text);
  if (!bytes) throw ERangeError();
  SelectCodeSpace(false);
  SetTablePointer(kIdAddress);
  for (int i = 0; i < kIdBytes; i += 2) {
    const auto payload = static_cast<std::uint16_t>((*bytes)[static_cast<std::size_t>(i)] |
                                                    (*bytes)[static_cast<std::size_t>(i + 1)] << 8);
    Command(i + 2 < kIdBytes ? kTableWritePostInc2 : kTableWriteStart, payload);
  }
  ProgrammingNop(part_.program_us);
}

void Pic18IcpCore::WriteEeprom(std::size_t row, const MemoryImage& image) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const std::int64_t count = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  SelectDataSpace();
  Core(Bsf(kWren));
  for (std::int64_t i = 0; i < count; ++i) {
    StopCheck();
    const std::uint8_t value = image.GetByte(i);
    if (erased_ && value == 0xFF) continue;
    const auto address = static_cast<std::uint32_t>(area.StartAddr + i);
    SetEepromAddress(address, count > 256);
    Core(Movlw(value));
    Core(Movwf(kEedata));
    Core(Bsf(kWr));
    Core(kNop);
    Core(kNop);
    // The write times itself; its longest time is waited out instead of polling WR.
    WaitUs(part_.eeprom_us + part_.discharge_us);
    if (i % 16 == 15) ShowProgress(PercentOf(i + 1, count));
  }
  Core(Bcf(kWren));
  ShowProgress(100);
}

void Pic18IcpCore::WriteConfiguration(const std::vector<std::size_t>& rows) {
  SelectCodeSpace(true);
  for (std::size_t row : rows) {
    StopCheck();
    const TAreaData& area = Areas()[row];
    const auto value =
        static_cast<std::uint8_t>(State().EncodeParams(area.AreaType, PatternField::kPattern1));
    // One byte at a time; the payload carries it in both halves, whichever the address selects.
    SetTablePointer(static_cast<std::uint32_t>(area.StartAddr));
    Command(kTableWriteStart, static_cast<std::uint16_t>(value << 8 | value));
    ProgrammingNop(part_.config_us);
  }
}

void Pic18IcpCore::WriteChip() {
  Thread().Purge();
  EnterProgramMode();
  CheckSignature(DeviceOperation::opWrite);
  const std::vector<std::size_t> rows = State().TickedAreas();
  const bool writes_code = std::any_of(
      rows.begin(), rows.end(), [&](std::size_t row) { return Areas()[row].Kind == AreaKind::akCode; });
  erased_ = false;
  if (writes_code && EraseBeforeWrite().value_or(true)) {
    BulkErase(kChipEraseHigh, kChipEraseLow);
    erased_ = true;
    SetWriteSkippedErased(true);
  }
  std::vector<std::size_t> config_rows;
  for (std::size_t row : rows) {
    const TAreaData& area = Areas()[row];
    if (area.Kind == AreaKind::akCode) {
      WriteCode(row, Host().CodeImage());
    } else if (area.Kind == AreaKind::akEeprom) {
      WriteEeprom(row, Host().EepromImage());
    } else if (area.Kind == AreaKind::akId) {
      WriteIds();
    } else if (IsConfigArea(area)) {
      config_rows.push_back(row);
    }
  }
  // The configuration last: its code protection would keep the rest from being written.
  if (!config_rows.empty()) WriteConfiguration(config_rows);
}

void Pic18IcpCore::EraseChip() {
  Thread().Purge();
  EnterProgramMode();
  CheckSignature(DeviceOperation::opErase);
  BulkErase(kChipEraseHigh, kChipEraseLow);
}

std::vector<OperationFinding> Pic18IcpCore::FindingsBefore(DeviceOperation operation) const {
  std::vector<OperationFinding> findings = DeviceCore::FindingsBefore(operation);
  if (operation != DeviceOperation::opWrite) return findings;
  // The configuration bytes this Write programs: their risky choices ask first.
  std::set<std::string> written;
  for (std::size_t row : State().TickedAreas())
    if (IsConfigArea(Areas()[row])) written.insert(Areas()[row].AreaType);
  if (!written.empty())
    for (OperationFinding& finding : PicConfigFindings(Nodes(), true, &written))
      findings.push_back(std::move(finding));
  return findings;
}

// --- The toolchain's HEX layout

std::vector<std::size_t> Pic18IcpCore::TakeFileSections(MemoryImage& code, MemoryImage& eeprom) {
  std::vector<std::size_t> filled;
  std::int32_t code_bytes = 0;
  for (const TAreaData& area : Areas())
    if (area.Kind == AreaKind::akCode) code_bytes = area.EndAddr - area.StartAddr + 1;
  if (code.DataCount() <= code_bytes) return filled;
  // A byte the file left out reads as the image's fill, all ones: only what differs counts as given.
  const auto given = [&](std::int64_t first, std::int64_t n) {
    return first + n <= code.DataCount() && !AllErased(code, first, n);
  };
  for (std::size_t row = 0; row < Areas().size(); ++row) {
    const TAreaData& area = Areas()[row];
    if (area.Kind == AreaKind::akEeprom) {
      const std::int64_t n = area.EndAddr - area.StartAddr + 1;
      if (code.DataCount() <= kFileEepromAddress) continue;
      for (std::int64_t i = 0; i < n; ++i) eeprom.SetByte(i, code.GetByte(kFileEepromAddress + i));
      filled.push_back(row);
    } else if (area.Kind == AreaKind::akId && given(kIdAddress, kIdBytes)) {
      std::string text;
      for (int i = 0; i < kIdBytes; ++i) AppendHex(text, code.GetByte(kIdAddress + i), 2);
      State().SetParamByChoiceText("ID", text);
      filled.push_back(row);
    } else if (IsConfigArea(area) && code.DataCount() > area.StartAddr) {
      State().DecodeParams(area.AreaType, code.GetByte(area.StartAddr), PatternField::kPattern1);
      State().ChangeNodes([&](TNodesData& nodes) {
        for (TNodeData& node : nodes)
          if (node.IsParameter() && node.Area == area.AreaType && node.Origin == ValueOrigin::voRead)
            node.Origin = ValueOrigin::voChosen;
      });
      filled.push_back(row);
    }
  }
  code.SetDataCount(code_bytes);
  return filled;
}

}  // namespace zembrix
