// PIC16 in circuit: lines, protocol, area routines and the Read, Write and Erase routines.
#include "devices/families/pic_icp.h"

#include "text/hex_digits.h"

#include <algorithm>
#include <cstdio>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/pic_config_checks.h"
#include "devices/verify_listing.h"
#include "image/integer_text.h"
#include "image/memory_image.h"
#include "link/send_thread.h"
#include "timing/busy_wait.h"
#include "timing/loop_time.h"

namespace zembrix {

using namespace pic_icsp;

namespace {

constexpr std::uint16_t kErasedWord = 0x3FFF;
constexpr int kAddressToConfigWord = 7;          // increments from 0x2000 to 0x2007
constexpr int kAddressToDeviceId = 6;            // increments from 0x2000 to 0x2006
constexpr std::uint16_t kDeviceIdMask = 0x3FE0;  // the device bits; bits 4:0 are the silicon revision

std::uint16_t ImageWord(const MemoryImage& image, std::int64_t p, int width) {
  if (width > 8) return static_cast<std::uint16_t>(image.GetByte(2 * p) << 8 | image.GetByte(2 * p + 1));
  return image.GetByte(p);
}

// An image word that programs nothing after an erase: every bit of the area's width set.
bool Erased(std::uint16_t word, std::uint16_t mask) {
  return (word & mask) == mask;
}

constexpr FamilyKey kWaitProgramMs{"WaitProgramMs", 1, 1000};
constexpr FamilyKey kWaitEepromMs{"WaitEepromMs", 1, 1000};
constexpr FamilyKey kWaitConfigMs{"WaitConfigMs", 1, 1000};
constexpr FamilyKey kWaitEraseMs{"WaitEraseMs", 1, 1000};
constexpr FamilyKey kCalibrationWord{"CalibrationWord", 0, 0x1FFF};
constexpr FamilyKey kCalibrationBits{"CalibrationBits", 1, 0x3FFF};

// RETLW k, the instruction the oscillator calibration is stored as.
constexpr std::uint16_t kRetlwMask = 0x3F00;
constexpr std::uint16_t kRetlw = 0x3400;

}  // namespace

const FamilyKey kPicIcpKeys[6] = {kWaitProgramMs, kWaitEepromMs,    kWaitConfigMs,
                                  kWaitEraseMs,   kCalibrationWord, kCalibrationBits};

PicIcpCore::PicIcpCore(DeviceHost& host)
    : IcpFamilyCore(host),
      link_([this]() -> IcpAdapter& { return Adapter(); }, [this] { return Holding(); }) {}

std::optional<DescriptionError> PicIcpCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                              const std::string& name) {
  Pic16F7Mode = name.find("PIC16F7") != std::string::npos;
  algorithm_ = PicIcpAlgorithmFor(name);
  const std::string section = "Chip " + name;
  algorithm_.program_ms = FamilyNumber(catalogue, section, kWaitProgramMs, algorithm_.program_ms);
  algorithm_.eeprom_ms = FamilyNumber(catalogue, section, kWaitEepromMs, algorithm_.eeprom_ms);
  algorithm_.config_ms = FamilyNumber(catalogue, section, kWaitConfigMs, algorithm_.config_ms);
  algorithm_.erase_ms = FamilyNumber(catalogue, section, kWaitEraseMs, algorithm_.erase_ms);
  calibration_word_ = FamilyNumber(catalogue, section, kCalibrationWord, -1);
  calibration_bits_ = static_cast<std::uint16_t>(FamilyNumber(catalogue, section, kCalibrationBits, 0));
  if (calibration_word_ >= 0 || calibration_bits_ != 0) SetKeepCalibration(true);
  std::optional<DescriptionError> error = IcpFamilyCore::LoadFromCatalogue(catalogue, name);
  link_.ClockDelayCount = DelayToRounds(IcspLink::kClockHighUs, LoopTimeUs());
  return error;
}

// --- Protocol

void PicIcpCore::EnterProgramMode() {
  link_.SetClockLine(false);
  link_.SetDataLine(0);
  link_.SetVppLine(false);
  Wait(5);
  link_.SetVppLine(true);
  Wait(5);
}

// --- Areas

void PicIcpCore::ReadArea(std::size_t row, MemoryImage& image, int command) {
  EnterProgramMode();
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const IcpAreaBounds bounds = BoundsOf(area);
  SetDataMask(WidthMask(bounds.width));
  if (bounds.count == 0) return;
  AreaDifferences differences(Errors(), area.Caption, bounds.width, &UnlistedErrors());
  // The Verify after a Write that erased first reads back only the words it programmed.
  const bool written_only = VerifyingWrittenOnly();
  std::int64_t skipped = 0;
  for (std::int32_t j = 1; j <= bounds.count; ++j) {
    const std::int64_t p = j - 1;
    StopCheck();
    if (written_only && Erased(ImageWord(image, p, bounds.width), DataMask())) {
      ++skipped;
      ShowProgress(PercentOf(j, bounds.count));
      continue;
    }
    SkipWords(skipped);
    skipped = 0;
    link_.SendCommand(command);
    const std::uint16_t w = link_.ReceiveDataWord(DataMask());
    if (bounds.width > 8) {
      const std::uint16_t source = ImageWord(image, p, bounds.width);
      if (Verifying()) {
        if (source != w) differences.Add(static_cast<std::uint32_t>(p), source, w);
      } else {
        image.SetByte(2 * p + 1, static_cast<std::uint8_t>(w & 0xFF));
        image.SetByte(2 * p, static_cast<std::uint8_t>(w >> 8));
      }
    } else {
      const std::uint8_t chip = static_cast<std::uint8_t>(w & 0xFF);
      if (Verifying()) {
        if (image.GetByte(p) != chip) differences.Add(static_cast<std::uint32_t>(p), image.GetByte(p), chip);
      } else {
        image.SetByte(p, chip);
      }
    }
    link_.SendCommand(kIncrementAddress);
    ShowProgress(PercentOf(j, bounds.count));
  }
}

void PicIcpCore::ReadWordsToBuffer(std::size_t row, std::array<std::uint8_t, 128>& buffer, int command) {
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  SetDataMask(WidthMask(bounds.width));
  for (std::int32_t i = 0; i < bounds.count; ++i) {
    StopCheck();
    link_.SendCommand(command);
    const std::uint16_t w = link_.ReceiveDataWord(DataMask());
    if (bounds.width > 8) {
      if (2 * i + 1 > 127) throw ERangeError();
      buffer[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(w >> 8);
      buffer[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(w & 0xFF);
    } else {
      if (i > 127) throw ERangeError();
      buffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w & 0xFF);
    }
    link_.SendCommand(kIncrementAddress);
  }
}

std::uint16_t PicIcpCore::BuildAreaWord(std::string_view area_type) const {
  return State().EncodeParams(area_type, PatternField::kPattern1);
}

void PicIcpCore::ReadConfigWord(std::size_t row) {
  link_.SendCommand(kLoadConfiguration);
  link_.SendDataWord(0);
  for (int i = 0; i < kAddressToConfigWord; ++i) link_.SendCommand(kIncrementAddress);
  std::array<std::uint8_t, 128> buffer{};
  ReadWordsToBuffer(row, buffer, kReadProgramData);
  const auto value = static_cast<std::uint16_t>(buffer[0] << 8 | buffer[1]);
  if (Verifying()) {
    const std::uint16_t expected = BuildAreaWord("CONFIG");
    if (expected != value) Errors().push_back(ValueDifferenceLine("CONFIG", expected, value));
  } else {
    OnMainThread([&] { State().DecodeParams("CONFIG", value, PatternField::kPattern1); });
  }
}

void PicIcpCore::ReadIdWords(std::size_t row) {
  link_.SendCommand(kLoadConfiguration);
  link_.SendDataWord(0);
  std::array<std::uint8_t, 128> buffer{};
  ReadWordsToBuffer(row, buffer, kReadProgramData);
  const unsigned id =
      (buffer[0] & 0xFu) << 12 | (buffer[1] & 0xFu) << 8 | (buffer[2] & 0xFu) << 4 | (buffer[3] & 0xFu);
  const std::string text = FormatHex(id, 4);
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;
    const std::vector<std::int32_t> choices = ChoicesOf(Nodes(), *param);
    const std::string expected =
        choices.empty() ? std::string() : Nodes()[static_cast<std::size_t>(choices.front())].Text;
    if (Verifying() && text != expected) {
      Errors().push_back(IdDifferenceLine(expected, text));
    } else {
      State().ChangeNodes([&](TNodesData& nodes) {
        TNodeData& node = nodes[static_cast<std::size_t>(*param)];
        node.Text = node.Caption + " : " + text;
        MarkRead(nodes, *param);
      });
    }
  });
}

void PicIcpCore::SkipWords(std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) link_.SendCommand(kIncrementAddress);
}

void PicIcpCore::WriteArea(std::size_t row, MemoryImage& image, int command) {
  ResetProgress();
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  SetDataMask(WidthMask(bounds.width));
  const bool code = command == kLoadProgramData;
  if (code && algorithm_.latch_words > 1) {
    WriteCodeRows(row, image, erased_);
    return;
  }
  // Just erased, a word of all ones is already what the image holds: only its address is passed.
  const bool skip_erased = erased_;
  // After the erase the programming-only cycle is enough; the parts that time their own cycles erase
  // and program each word in one.
  const bool program_only = code && algorithm_.program_only >= 0 && algorithm_.end_programming >= 0;
  const int wait = code ? algorithm_.program_ms : algorithm_.eeprom_ms;
  std::int64_t skipped = 0;
  for (std::int32_t i = 1; i <= bounds.count; ++i) {
    const std::int64_t p = i - 1;
    StopCheck();
    const std::uint16_t word = ImageWord(image, p, bounds.width);
    if (skip_erased && Erased(word, DataMask())) {
      ++skipped;
      ShowProgress(PercentOf(i, bounds.count));
      continue;
    }
    SkipWords(skipped);
    skipped = 0;
    link_.SendCommand(command);
    link_.SendDataWord(word);
    link_.SendCommand(program_only ? algorithm_.program_only : kBeginProgramming);
    Wait(wait);
    if (program_only) link_.SendCommand(algorithm_.end_programming);
    link_.SendCommand(kIncrementAddress);
    ShowProgress(PercentOf(i, bounds.count));
  }
}

void PicIcpCore::WriteCodeRows(std::size_t row, MemoryImage& image, bool erased) {
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  const std::int64_t latches = algorithm_.latch_words;
  std::int64_t skipped = 0;
  for (std::int64_t first = 0; first < bounds.count; first += latches) {
    StopCheck();
    const std::int64_t n = std::min<std::int64_t>(latches, bounds.count - first);
    bool all_erased = erased;
    for (std::int64_t i = 0; i < n && all_erased; ++i)
      all_erased = Erased(ImageWord(image, first + i, bounds.width), DataMask());
    if (all_erased) {
      skipped += n;
      ShowProgress(PercentOf(first + n, bounds.count));
      continue;
    }
    SkipWords(skipped);
    skipped = 0;
    // Each Load Data fills the latch the address's low bits select; the cycle programs the whole row the
    // address is in, so the address stays in the row until the cycle has begun.
    for (std::int64_t i = 0; i < n; ++i) {
      link_.SendCommand(kLoadProgramData);
      link_.SendDataWord(ImageWord(image, first + i, bounds.width));
      if (i + 1 < n) link_.SendCommand(kIncrementAddress);
    }
    if (erased) {
      link_.SendCommand(algorithm_.program_only);
      Wait(algorithm_.program_ms);
      link_.SendCommand(algorithm_.end_programming);
    } else {
      // Not erased: the row is erased and programmed in one self-timed cycle.
      link_.SendCommand(kBeginProgramming);
      Wait(algorithm_.config_ms);
    }
    link_.SendCommand(kIncrementAddress);
    ShowProgress(PercentOf(first + n, bounds.count));
  }
}

void PicIcpCore::WriteConfigWord() {
  link_.SendCommand(kLoadConfiguration);
  link_.SendDataWord(BuildAreaWord("CONFIG"));
  for (int i = 0; i < kAddressToConfigWord; ++i) link_.SendCommand(kIncrementAddress);
  link_.SendCommand(kBeginProgramming);
  Wait(algorithm_.config_ms);
  if (Pic16F7Mode) link_.SendCommand(kEndProgramming);
}

void PicIcpCore::WriteIdWords() {
  link_.SendCommand(kLoadConfiguration);
  link_.SendDataWord(0);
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
  const std::int32_t value = ConvertHexadecimal(text);
  if (value < 0 || value > 0xFFFF) throw ERangeError();
  for (int shift = 12; shift >= 0; shift -= 4) {
    link_.SendCommand(kLoadProgramData);
    link_.SendDataWord(static_cast<std::uint16_t>((value >> shift) & 0xF));
    link_.SendCommand(kBeginProgramming);
    Wait(algorithm_.config_ms);
    if (Pic16F7Mode) link_.SendCommand(kEndProgramming);
    link_.SendCommand(kIncrementAddress);
  }
}

void PicIcpCore::CheckSignature(DeviceOperation operation) {
  if (State().Signature().empty()) return;
  EnterProgramMode();
  link_.SendCommand(kLoadConfiguration);
  link_.SendDataWord(0);
  for (int i = 0; i < kAddressToDeviceId; ++i) link_.SendCommand(kIncrementAddress);
  SetDataMask(0x3FFF);
  link_.SendCommand(kReadProgramData);
  const std::uint16_t id = link_.ReceiveDataWord(DataMask()) & kDeviceIdMask;
  std::string text;
  AppendHex(text, id, 4);
  CheckChipSignature(operation, text);
  // The routine starts again from a fresh programming mode, at address 0.
  EnterProgramMode();
}

// --- Routines

std::int32_t PicIcpCore::EepromBytes() const {
  for (const TAreaData& area : Areas())
    if (area.Kind == AreaKind::akEeprom) return area.EndAddr - area.StartAddr + 1;
  return 0;
}

std::vector<std::size_t> PicIcpCore::TakeFileSections(MemoryImage& code, MemoryImage& eeprom) {
  return TakeToolchainSections(*this, kMidRangeHexLayout, EepromBytes(), code, eeprom);
}

void PicIcpCore::ReadChip() {
  Thread().Purge();
  const std::vector<std::size_t> rows = State().TickedAreas();
  if (Verifying()) {
    // The calibration is the chip's own, not the file's: the comparison takes it from the chip.
    const auto has = [&](AreaKind kind) {
      return std::any_of(rows.begin(), rows.end(),
                         [&](std::size_t row) { return Areas()[row].Kind == kind; });
    };
    ReadCalibration(has(AreaKind::akCode), has(AreaKind::akConfig), false);
  }
  for (std::size_t row : rows) {
    const AreaKind kind = Areas()[row].Kind;
    if (kind == AreaKind::akCode) {
      EnterProgramMode();
      ReadArea(row, Host().CodeImage(), kReadProgramData);
    } else if (kind == AreaKind::akEeprom) {
      EnterProgramMode();
      ReadArea(row, Host().EepromImage(), kReadDataMemory);
    } else if (kind == AreaKind::akConfig) {
      EnterProgramMode();
      ReadConfigWord(row);
    } else if (kind == AreaKind::akId) {
      EnterProgramMode();
      ReadIdWords(row);
    }
  }
}

void PicIcpCore::WriteChip() {
  Thread().Purge();
  CheckSignature(DeviceOperation::opWrite);
  const std::vector<std::size_t> rows = State().TickedAreas();
  const auto writes = [&](AreaKind kind) {
    return std::any_of(rows.begin(), rows.end(), [&](std::size_t row) { return Areas()[row].Kind == kind; });
  };
  const bool writes_code = writes(AreaKind::akCode);
  const bool erases = writes_code && EraseBeforeWrite().value_or(true);
  // The calibration this Write would overwrite: the word with program memory, the bits with the
  // configuration word or the erase.
  const Calibration kept = ReadCalibration(writes_code, erases || writes(AreaKind::akConfig), true);
  erased_ = false;
  if (erases) {
    EnterProgramMode();
    EraseSequence();
    erased_ = true;
    SetWriteSkippedErased(true);
  }
  link_.SetVppLine(true);
  // The erase cleared the configuration word: its calibration bits go back even when no ticked area
  // writes it.
  if (erases && kept.bits && !writes(AreaKind::akConfig)) WriteCalibrationBits(*kept.bits);
  for (std::size_t row : rows) {
    const AreaKind kind = Areas()[row].Kind;
    if (kind == AreaKind::akCode) {
      EnterProgramMode();
      WriteArea(row, Host().CodeImage(), kLoadProgramData);
    } else if (kind == AreaKind::akEeprom) {
      EnterProgramMode();
      WriteArea(row, Host().EepromImage(), kLoadDataMemory);
    } else if (kind == AreaKind::akConfig) {
      EnterProgramMode();
      WriteConfigWord();
    } else if (kind == AreaKind::akId) {
      EnterProgramMode();
      WriteIdWords();
    }
  }
}

void PicIcpCore::EraseSequence() {
  const int wait = algorithm_.erase_ms;
  switch (algorithm_.erase) {
    case PicEraseKind::kBulkProgramOnly:
      // The bulk erase times itself; a Begin Programming after it would only start a cycle of its own.
      link_.SendCommand(kBulkEraseProgram);
      Wait(wait);
      return;
    case PicEraseKind::kChipErase:
      // From configuration space the chip erase clears everything, protected or not.
      link_.SendCommand(kLoadConfiguration);
      link_.SendDataWord(kErasedWord);
      link_.SendCommand(kChipErase);
      Wait(wait);
      return;
    case PicEraseKind::kBulkSelfTimed:
      // With the address in configuration space the program-memory erase also clears the ID locations
      // and the configuration word, code protection included; then the data memory.
      link_.SendCommand(kLoadConfiguration);
      link_.SendDataWord(kErasedWord);
      link_.SendCommand(kBulkEraseProgram);
      Wait(wait);
      link_.SendCommand(kBulkEraseData);
      Wait(wait);
      return;
    case PicEraseKind::kCodeProtectPair:
      // From the configuration word, the pair 1, 7 and a programming cycle clear program memory, data
      // memory and the configuration word, protected or not.
      link_.SendCommand(kLoadConfiguration);
      link_.SendDataWord(kErasedWord);
      for (int i = 0; i < kAddressToConfigWord; ++i) link_.SendCommand(kIncrementAddress);
      link_.SendCommand(kEraseSetup1);
      link_.SendCommand(kEraseSetup2);
      link_.SendCommand(kBeginProgramming);
      Wait(wait);
      link_.SendCommand(kEraseSetup1);
      link_.SendCommand(kEraseSetup2);
      return;
  }
}

void PicIcpCore::EraseChip() {
  Thread().Purge();
  CheckSignature(DeviceOperation::opErase);
  const Calibration kept = ReadCalibration(true, true, true);
  EnterProgramMode();
  EraseSequence();
  if (kept.word) WriteCalibrationWord(*kept.word);
  if (kept.bits) WriteCalibrationBits(*kept.bits);
}

PicIcpCore::Calibration PicIcpCore::ReadCalibration(bool word_too, bool bits_too, bool refuse_lost) {
  Calibration kept;
  if (!KeepCalibration().value_or(false)) return kept;
  SetDataMask(0x3FFF);
  if (word_too && calibration_word_ >= 0) {
    EnterProgramMode();
    SkipWords(calibration_word_);
    link_.SendCommand(kReadProgramData);
    const std::uint16_t word = link_.ReceiveDataWord(DataMask());
    const bool retlw = (word & kRetlwMask) == kRetlw;
    if (!retlw && refuse_lost)
      throw EDeviceError(TrFormat(
          "The oscillator calibration at %sh reads %s, which is no RETLW: the chip is code-protected or has "
          "lost its factory calibration, and this operation would leave it without one. Nothing was written "
          "or erased. "
          "Put the chip's RETLW at %sh of the image (from an earlier Read) and write with the calibration "
          "overwritten: untick \"Keep the chip's calibration\", or --overwrite-calibration",
          {FormatHex(static_cast<unsigned>(calibration_word_), 3), FormatHex(word, 4),
           FormatHex(static_cast<unsigned>(calibration_word_), 3)}));
    if (retlw) kept.word = word;
  }
  if (bits_too && calibration_bits_ != 0) {
    EnterProgramMode();
    link_.SendCommand(kLoadConfiguration);
    link_.SendDataWord(kErasedWord);
    SkipWords(kAddressToConfigWord);
    link_.SendCommand(kReadProgramData);
    kept.bits = static_cast<std::uint16_t>(link_.ReceiveDataWord(DataMask()) & calibration_bits_);
  }
  // The Write programs and verifies the image and the tree: both take the chip's calibration.
  OnMainThread([&] {
    if (kept.word) {
      for (const TAreaData& area : Areas()) {
        if (area.Kind != AreaKind::akCode || calibration_word_ < area.StartAddr ||
            calibration_word_ > area.EndAddr)
          continue;
        MemoryImage& image = Host().CodeImage();
        const std::int64_t p = calibration_word_ - area.StartAddr;
        image.SetByte(2 * p, static_cast<std::uint8_t>(*kept.word >> 8));
        image.SetByte(2 * p + 1, static_cast<std::uint8_t>(*kept.word & 0xFF));
      }
    }
    if (kept.bits) {
      State().ChangeNodes([&](TNodesData& nodes) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          if (!nodes[i].IsParameter() || nodes[i].Area != "CONFIG") continue;
          for (std::int32_t c : ChoicesOf(nodes, static_cast<std::int32_t>(i))) {
            const std::string& pattern = nodes[static_cast<std::size_t>(c)].Pattern1;
            // The parameter of exactly the calibration bits.
            if (PatternMask(0, pattern) != calibration_bits_ || !PatternMatches(*kept.bits, pattern))
              continue;
            zembrix::SelectChoice(nodes, static_cast<std::int32_t>(i), c);
            MarkRead(nodes, static_cast<std::int32_t>(i));
          }
        }
      });
    }
  });
  return kept;
}

void PicIcpCore::WriteCalibrationWord(std::uint16_t word) {
  EnterProgramMode();
  SkipWords(calibration_word_);
  link_.SendCommand(kLoadProgramData);
  link_.SendDataWord(word);
  link_.SendCommand(kBeginProgramming);
  Wait(algorithm_.program_ms);
}

void PicIcpCore::WriteCalibrationBits(std::uint16_t bits) {
  EnterProgramMode();
  link_.SendCommand(kLoadConfiguration);
  link_.SendDataWord(static_cast<std::uint16_t>((kErasedWord & ~calibration_bits_) | bits));
  SkipWords(kAddressToConfigWord);
  link_.SendCommand(kBeginProgramming);
  Wait(algorithm_.config_ms);
}

std::vector<OperationFinding> PicIcpCore::FindingsBefore(DeviceOperation operation) const {
  std::vector<OperationFinding> findings = DeviceCore::FindingsBefore(operation);
  AddPicFindings(findings, *this, operation, true);
  return findings;
}

}  // namespace zembrix
