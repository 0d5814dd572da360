// Enhanced mid-range PIC in circuit: key entry, the configuration space at 8000h, row programming through
// the write latches, the bulk erases, and the toolchain's one-image layout.
#include "devices/families/pic_enhanced_icp.h"

#include <algorithm>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/verify_listing.h"
#include "image/memory_image.h"
#include "link/send_thread.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {

using namespace pic_icsp;

namespace {

constexpr std::uint32_t kEntryKey = 0x4D434850;  // "MCHP", least significant bit first
constexpr int kRowEraseProgram = 0x11;
constexpr std::uint16_t kConfigSpace = 0x8000;
constexpr std::uint16_t kRevisionAddress = 0x8005;
constexpr std::uint16_t kConfigWordAddress = 0x8007;
constexpr std::uint16_t kErasedWord = 0x3FFF;
constexpr std::uint16_t kCodeProtectBit = 0x0080;  // CP in configuration word 1, on when 0
constexpr std::uint16_t kLvpBit = 0x2000;          // LVP in configuration word 2, on when 1

constexpr FamilyKey kLatchWords{"LatchWords", 1, 64};
constexpr FamilyKey kWaitProgramUs{"WaitProgramUs", 0, 1000000};
constexpr FamilyKey kWaitConfigUs{"WaitConfigUs", 0, 1000000};
constexpr FamilyKey kWaitEepromUs{"WaitEepromUs", 0, 1000000};
constexpr FamilyKey kWaitEraseUs{"WaitEraseUs", 0, 1000000};
constexpr FamilyKey kWaitEntryUs{"WaitEntryUs", 0, 1000000};
constexpr FamilyKey kRevisionWord{"RevisionWord", 0, 1};

std::uint16_t CodeWord(const MemoryImage& image, std::int64_t p) {
  if (2 * p + 1 >= image.DataCount()) return kErasedWord;
  return static_cast<std::uint16_t>((image.GetByte(2 * p) << 8 | image.GetByte(2 * p + 1)) & kErasedWord);
}

}  // namespace

const FamilyKey kPicEnhancedKeys[7] = {kLatchWords,  kWaitProgramUs, kWaitConfigUs, kWaitEepromUs,
                                       kWaitEraseUs, kWaitEntryUs,   kRevisionWord};

PicEnhancedIcpCore::PicEnhancedIcpCore(DeviceHost& host) : PicIcpCore(host) {}

std::optional<DescriptionError> PicEnhancedIcpCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                                      const std::string& name) {
  const std::string section = "Chip " + name;
  figures_.latch_words = FamilyNumber(catalogue, section, kLatchWords, figures_.latch_words);
  figures_.program_us = FamilyNumber(catalogue, section, kWaitProgramUs, figures_.program_us);
  figures_.config_us = FamilyNumber(catalogue, section, kWaitConfigUs, figures_.config_us);
  figures_.eeprom_us = FamilyNumber(catalogue, section, kWaitEepromUs, figures_.eeprom_us);
  figures_.erase_us = FamilyNumber(catalogue, section, kWaitEraseUs, figures_.erase_us);
  figures_.entry_us = FamilyNumber(catalogue, section, kWaitEntryUs, figures_.entry_us);
  figures_.revision_word = FamilyNumber(catalogue, section, kRevisionWord, 0) != 0;
  return PicIcpCore::LoadFromCatalogue(catalogue, name);
}

void PicEnhancedIcpCore::EnterProgramMode() {
  Link().SetClockLine(false);
  Link().SetDataLine(0);
  Link().SetVppLine(false);  // MCLR released: the chip leaves programming mode
  Wait(1);
  Link().SetVppLine(true);  // MCLR low
  Wait(Ms(figures_.entry_us));
  Link().SendBits(32, kEntryKey);
  Link().SendBits(1, 0);
}

void PicEnhancedIcpCore::Increments(std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) Link().SendCommand(kIncrementAddress);
}

void PicEnhancedIcpCore::ToConfigAddress(std::uint16_t address) {
  Link().SendCommand(kLoadConfiguration);
  Link().SendDataWord(kErasedWord);
  Increments(address - kConfigSpace);
}

std::uint16_t PicEnhancedIcpCore::ReadConfigSpaceWord(std::uint16_t address) {
  EnterProgramMode();
  ToConfigAddress(address);
  SetDataMask(kErasedWord);
  Link().SendCommand(kReadProgramData);
  return Link().ReceiveDataWord(DataMask());
}

PicEnhancedIcpCore::ChipId PicEnhancedIcpCore::ReadChipId() {
  ChipId id;
  EnterProgramMode();
  ToConfigAddress(kRevisionAddress);
  SetDataMask(kErasedWord);
  Link().SendCommand(kReadProgramData);
  const std::uint16_t revision_word = Link().ReceiveDataWord(DataMask());
  Link().SendCommand(kIncrementAddress);
  Link().SendCommand(kReadProgramData);
  const std::uint16_t device_word = Link().ReceiveDataWord(DataMask());
  Link().SendCommand(kIncrementAddress);
  Link().SendCommand(kReadProgramData);
  id.config1 = Link().ReceiveDataWord(DataMask());
  // Nobody drives the data line: the chip did not take the key.
  if (device_word == kErasedWord && revision_word == kErasedWord)
    throw EDeviceError(
        Tr("The chip does not answer: its device ID reads 3FFF. Check the adapter's wiring "
           "and the chip's power; a chip whose low-voltage programming (LVP) was turned off "
           "only enters programming mode with a programming voltage on MCLR."));
  if (figures_.revision_word) {
    id.device = device_word;
    id.revision = revision_word;
  } else {
    id.device = device_word & 0x3FE0;  // bits 4:0 are the silicon revision
    id.revision = device_word & 0x1F;
  }
  revision_note_ = TrFormat("Device ID %sh, silicon revision %sh",
                            {FormatHex(id.device, 4), FormatHex(id.revision, id.revision > 0xFF ? 4 : 2)});
  return id;
}

void PicEnhancedIcpCore::CheckEnhancedSignature(DeviceOperation operation) {
  const ChipId id = ReadChipId();
  if (!State().Signature().empty()) CheckChipSignature(operation, FormatHex(id.device, 4));
}

bool PicEnhancedIcpCore::HasEeprom() const {
  return EepromBytes() > 0;
}

std::int32_t PicEnhancedIcpCore::EepromBytes() const {
  for (const TAreaData& area : Areas())
    if (area.Kind == AreaKind::akEeprom) return area.EndAddr - area.StartAddr + 1;
  return 0;
}

std::optional<std::size_t> PicEnhancedIcpCore::AreaOfType(std::string_view type) const {
  for (std::size_t i = 0; i < Areas().size(); ++i)
    if (Areas()[i].AreaType == type) return i;
  return std::nullopt;
}

void PicEnhancedIcpCore::SelectRoutine(DeviceOperation operation) {
  if (operation != DeviceOperation::opBlankCheck) {
    PicIcpCore::SelectRoutine(operation);
    return;
  }
  SetVerifying(true);
  Errors().clear();
  SetRoutine([this] { RunRoutineWithIdleLines([this] { BlankCheckChip(); }); });
}

std::vector<std::size_t> PicEnhancedIcpCore::TakeFileSections(MemoryImage& code, MemoryImage& eeprom) {
  return TakeToolchainSections(*this, kEnhancedHexLayout, EepromBytes(), code, eeprom);
}

// --- Reading and verifying

void PicEnhancedIcpCore::ReadConfigArea(std::size_t row, std::optional<std::uint16_t> expected) {
  const TAreaData& area = Areas().at(row);
  const auto value = ReadConfigSpaceWord(static_cast<std::uint16_t>(area.StartAddr));
  if (Verifying()) {
    const std::uint16_t source =
        expected.value_or(State().EncodeParams(area.AreaType, PatternField::kPattern1));
    if (source != value) Errors().push_back(ValueDifferenceLine(area.AreaType, source, value));
  } else {
    OnMainThread([&] { State().DecodeParams(area.AreaType, value, PatternField::kPattern1); });
  }
}

void PicEnhancedIcpCore::ReadChip() {
  Thread().Purge();
  ReadChipId();
  for (std::size_t row : State().TickedAreas()) {
    const TAreaData& area = Areas()[row];
    if (area.Kind == AreaKind::akCode) {
      ReadArea(row, Host().CodeImage(), kReadProgramData);
    } else if (area.Kind == AreaKind::akEeprom) {
      ReadArea(row, Host().EepromImage(), kReadDataMemory);
    } else if (area.Kind == AreaKind::akConfig) {
      ReadConfigArea(row, std::nullopt);
    } else if (area.Kind == AreaKind::akId) {
      EnterProgramMode();
      ReadIdWords(row);
    }
  }
}

void PicEnhancedIcpCore::BlankCheckChip() {
  Thread().Purge();
  ReadChipId();
  for (std::size_t row : State().TickedAreas()) {
    const TAreaData& area = Areas()[row];
    const IcpAreaBounds bounds = BoundsOf(area);
    if (area.Kind == AreaKind::akCode || area.Kind == AreaKind::akEeprom) {
      MemoryImage erased;
      const bool code = area.Kind == AreaKind::akCode;
      erased.SetDataSize(code ? DataSize::dsWord : DataSize::dsByte);
      erased.SetDataCount(bounds.count * (code ? 2 : 1));
      for (std::int64_t i = 0; i < erased.DataCount(); ++i)
        erased.SetByte(i, code && i % 2 == 0 ? 0x3F : 0xFF);
      ReadArea(row, erased, code ? kReadProgramData : kReadDataMemory);
    } else if (area.Kind == AreaKind::akConfig) {
      ReadConfigArea(row, kErasedWord);
    } else if (area.Kind == AreaKind::akId) {
      for (std::uint16_t i = 0; i < 4; ++i) {
        const std::uint16_t chip = ReadConfigSpaceWord(kConfigSpace + i);
        if (chip != kErasedWord) Errors().push_back(ValueDifferenceLine("ID", kErasedWord, chip));
      }
    }
  }
}

// --- Writing and erasing

void PicEnhancedIcpCore::BulkErase(bool config_space, bool data) {
  EnterProgramMode();
  if (config_space) {
    Link().SendCommand(kLoadConfiguration);
    Link().SendDataWord(kErasedWord);
  }
  Link().SendCommand(kBulkEraseProgram);
  Wait(Ms(figures_.erase_us));
  if (data && HasEeprom()) {
    Link().SendCommand(kBulkEraseData);
    Wait(Ms(figures_.erase_us));
  }
}

void PicEnhancedIcpCore::WriteCodeRows(std::size_t row, const MemoryImage& image, bool erased) {
  ResetProgress();
  EnterProgramMode();
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  const std::int64_t latches = figures_.latch_words;
  std::int64_t skipped = 0;
  for (std::int64_t first = 0; first < bounds.count; first += latches) {
    StopCheck();
    const std::int64_t n = std::min<std::int64_t>(latches, bounds.count - first);
    bool all_erased = erased;
    for (std::int64_t i = 0; i < n && all_erased; ++i) all_erased = CodeWord(image, first + i) == kErasedWord;
    if (all_erased) {
      skipped += n;
      ShowProgress(PercentOf(first + n, bounds.count));
      continue;
    }
    Increments(skipped);
    skipped = 0;
    if (!erased) {
      // Programming only clears bits: a row that was not erased with the chip is erased on its own.
      Link().SendCommand(kRowEraseProgram);
      Wait(Ms(figures_.program_us));
    }
    // Each Load Data fills the latch the address's low bits select; the cycle programs the row the address
    // is in, so the address stays in the row until the cycle has begun.
    for (std::int64_t i = 0; i < n; ++i) {
      Link().SendCommand(kLoadProgramData);
      Link().SendDataWord(CodeWord(image, first + i));
      if (i + 1 < n) Link().SendCommand(kIncrementAddress);
    }
    Link().SendCommand(kBeginProgramming);
    Wait(Ms(figures_.program_us));
    Link().SendCommand(kIncrementAddress);
    ShowProgress(PercentOf(first + n, bounds.count));
  }
}

void PicEnhancedIcpCore::WriteEeprom(const std::vector<std::uint8_t>& bytes, bool erased) {
  ResetProgress();
  EnterProgramMode();
  const auto count = static_cast<std::int64_t>(bytes.size());
  std::int64_t skipped = 0;
  for (std::int64_t p = 0; p < count; ++p) {
    StopCheck();
    const std::uint8_t byte = bytes[static_cast<std::size_t>(p)];
    if (erased && byte == 0xFF) {
      ++skipped;
      continue;
    }
    Increments(skipped);
    skipped = 0;
    Link().SendCommand(kLoadDataMemory);
    Link().SendDataWord(byte);
    Link().SendCommand(kBeginProgramming);
    Wait(Ms(figures_.eeprom_us));
    Link().SendCommand(kIncrementAddress);
    ShowProgress(PercentOf(p + 1, count));
  }
}

void PicEnhancedIcpCore::WriteConfigSpaceWord(std::uint16_t address, std::uint16_t value) {
  // Configuration words and user IDs are programmed one location at a time, from the latch the Load Data
  // at that address filled.
  EnterProgramMode();
  ToConfigAddress(address);
  Link().SendCommand(kLoadProgramData);
  Link().SendDataWord(value);
  Link().SendCommand(kBeginProgramming);
  Wait(Ms(figures_.config_us));
}

void PicEnhancedIcpCore::WriteChip() {
  Thread().Purge();
  lvp_turned_off_ = false;
  const ChipId id = ReadChipId();
  if (!State().Signature().empty()) CheckChipSignature(DeviceOperation::opWrite, FormatHex(id.device, 4));
  const auto ticked = [&](std::string_view type) {
    const auto row = AreaOfType(type);
    return row && State().IsAreaTicked(*row);
  };
  const bool code = ticked("CODE");
  std::array<std::optional<std::uint16_t>, 2> config;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string type = i == 0 ? "CONFIG1" : "CONFIG2";
    if (ticked(type)) config[i] = State().EncodeParams(type, PatternField::kPattern1);
  }
  const bool ids = ticked("ID");
  std::optional<std::vector<std::uint8_t>> eeprom;
  if (ticked("EEPROM") && HasEeprom()) {
    const MemoryImage& image = Host().EepromImage();
    eeprom.emplace(static_cast<std::size_t>(EepromBytes()), 0xFF);
    for (std::size_t i = 0; i < eeprom->size(); ++i)
      if (static_cast<std::int64_t>(i) < image.DataCount())
        (*eeprom)[i] = image.GetByte(static_cast<std::int64_t>(i));
  }
  const bool erase = EraseBeforeWrite().value_or(true);
  bool code_erased = false;
  if (erase && code) {
    // Keep the configuration and user IDs the Write leaves alone: the erase from program memory clears
    // only the program, unless the program is protected, which only the erase from configuration space
    // lifts (taking the configuration words and user IDs with it).
    const bool protected_code = (id.config1 & kCodeProtectBit) == 0;
    BulkErase(config[0] || config[1] || ids || protected_code, eeprom.has_value());
    code_erased = true;
    SetWriteSkippedErased(true);
  } else if (erase && eeprom) {
    // Only the data memory: the program-memory erase from program memory first is left out.
    EnterProgramMode();
    Link().SendCommand(kBulkEraseData);
    Wait(Ms(figures_.erase_us));
  }
  const bool eeprom_erased = erase && eeprom.has_value();
  if (code) WriteCodeRows(*AreaOfType("CODE"), Host().CodeImage(), code_erased);
  if (eeprom) WriteEeprom(*eeprom, eeprom_erased);
  if (ids) {
    EnterProgramMode();
    WriteIdWords();
  }
  for (std::size_t i = 0; i < 2; ++i)
    if (config[i]) WriteConfigSpaceWord(static_cast<std::uint16_t>(kConfigWordAddress + i), *config[i]);
  lvp_turned_off_ = config[1] && (*config[1] & kLvpBit) == 0;
}

void PicEnhancedIcpCore::EraseChip() {
  Thread().Purge();
  CheckEnhancedSignature(DeviceOperation::opErase);
  BulkErase(true, true);
}

std::string PicEnhancedIcpCore::OperationNote(DeviceOperation operation) const {
  if (operation == DeviceOperation::opRead) return revision_note_;
  if (operation == DeviceOperation::opWrite && lvp_turned_off_)
    return Tr(
        "Low-voltage programming is off now: the chip no longer takes the low-voltage key, so the "
        "Write was not read back.");
  return PicIcpCore::OperationNote(operation);
}

}  // namespace zembrix
