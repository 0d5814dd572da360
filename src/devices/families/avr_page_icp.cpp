// Page-mode AVRs in circuit: the routines, the waits and the fuse checks.
#include "devices/families/avr_page_icp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/verify_listing.h"
#include "devices/words.h"
#include "image/memory_image.h"
#include "link/send_thread.h"
#include "text/translate.h"

namespace zembrix {

namespace {

constexpr std::uint8_t kProgrammingEnable = 0xAC;
constexpr std::uint8_t kEnableEcho = 0x53;
constexpr std::uint8_t kChipErase = 0x80;
constexpr std::uint8_t kPollReady = 0xF0;
constexpr std::uint8_t kLoadExtendedAddress = 0x4D;
constexpr std::uint8_t kLoadPageLow = 0x40;
constexpr std::uint8_t kLoadPageHigh = 0x48;
constexpr std::uint8_t kWritePage = 0x4C;
constexpr std::uint8_t kReadLow = 0x20;
constexpr std::uint8_t kReadHigh = 0x28;
constexpr std::uint8_t kReadEeprom = 0xA0;
constexpr std::uint8_t kWriteEeprom = 0xC0;
constexpr std::uint8_t kLoadEepromPage = 0xC1;
constexpr std::uint8_t kWriteEepromPage = 0xC2;
constexpr std::uint8_t kReadSignature = 0x30;
constexpr std::uint8_t kReadCalibration = 0x38;
// A chip still busy this many times its datasheet wait (plus a margin for a loaded machine) is taken as
// hanging.
constexpr int kBusyLimitFactor = 10;
constexpr std::chrono::microseconds kBusyLimitMargin{50000};

// The read and write instructions of a fuse area: bytes 1 and 2 of the read, byte 2 of the write.
struct FuseInstruction {
  AreaKind kind;
  std::uint8_t read1, read2, write2;
};
constexpr FuseInstruction kFuseInstructions[] = {
    {AreaKind::akLowFuse, 0x50, 0x00, 0xA0},
    {AreaKind::akHighFuse, 0x58, 0x08, 0xA8},
    {AreaKind::akExtFuse, 0x50, 0x08, 0xA4},
    {AreaKind::akLockBits, 0x58, 0x00, 0xE0},
};

const FuseInstruction* FuseInstructionOf(AreaKind kind) {
  for (const FuseInstruction& f : kFuseInstructions)
    if (f.kind == kind) return &f;
  return nullptr;
}

bool IsFuseKind(AreaKind kind) {
  return FuseInstructionOf(kind) != nullptr;
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%2.2X", value & 0xFF);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A clock choice that needs something on the board: a crystal, a resonator, an external clock or RC.
bool NeedsBoardClock(const std::string& choice_text) {
  const std::string text = Lower(choice_text);
  return text.find("external") != std::string::npos || text.find("crystal") != std::string::npos ||
         text.find("resonator") != std::string::npos;
}

constexpr FamilyKey kFlashPageWords{"FlashPageWords", 1, 32768};
constexpr FamilyKey kEepromPageBytes{"EepromPageBytes", 0, 256};  // 0: the EEPROM is written byte by byte
constexpr FamilyKey kPollReadyKey{"PollReady", 0, 1};
// The waits, in microseconds, where the part is not polled: up to a second.
constexpr FamilyKey kWaitFlashUs{"WaitFlashUs", 0, 1000000};
constexpr FamilyKey kWaitEepromUs{"WaitEepromUs", 0, 1000000};
constexpr FamilyKey kWaitEraseUs{"WaitEraseUs", 0, 1000000};
constexpr FamilyKey kWaitFuseUs{"WaitFuseUs", 0, 1000000};

std::uint8_t ImageByte(const MemoryImage& image, std::int64_t index) {
  return index < image.DataCount() ? image.GetByte(index) : 0xFF;
}

// Whether the image's words first .. first + n - 1 are all erased (0xFFFF).
bool PageErased(const MemoryImage& image, std::int64_t first, std::int64_t n) {
  for (std::int64_t p = first; p < first + n; ++p)
    if (ImageByte(image, 2 * p) != 0xFF || ImageByte(image, 2 * p + 1) != 0xFF) return false;
  return true;
}

}  // namespace

const FamilyKey kAvrPageKeys[7] = {kFlashPageWords, kEepromPageBytes, kPollReadyKey, kWaitFlashUs,
                                   kWaitEepromUs,   kWaitEraseUs,     kWaitFuseUs};

AvrPageIcpCore::AvrPageIcpCore(DeviceHost& host)
    : IcpFamilyCore(host),
      link_([this]() -> IcpAdapter& { return Adapter(); }, [this] { return Holding(); }) {}

std::optional<DescriptionError> AvrPageIcpCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                                  const std::string& name) {
  const std::string section = "Chip " + name;
  part_.page_words = FamilyNumber(catalogue, section, kFlashPageWords, part_.page_words);
  part_.eeprom_page = FamilyNumber(catalogue, section, kEepromPageBytes, 0);
  part_.polls = FamilyNumber(catalogue, section, kPollReadyKey, 0) != 0;
  part_.flash_us = FamilyNumber(catalogue, section, kWaitFlashUs, part_.flash_us);
  part_.eeprom_us = FamilyNumber(catalogue, section, kWaitEepromUs, part_.eeprom_us);
  part_.erase_us = FamilyNumber(catalogue, section, kWaitEraseUs, part_.erase_us);
  part_.fuse_us = FamilyNumber(catalogue, section, kWaitFuseUs, part_.fuse_us);
  return IcpFamilyCore::LoadFromCatalogue(catalogue, name);
}

IcpTarget AvrPageIcpCore::Target() const {
  IcpTarget target = AvrSerialLink::TargetOf(Areas());
  target.flash_page_bytes = static_cast<std::uint32_t>(part_.page_words * 2);
  target.eeprom_page_bytes = static_cast<std::uint32_t>(part_.eeprom_page);
  target.polls = part_.polls;
  target.fuse_bytes = 0;
  for (const TAreaData& area : Areas())
    if (area.Kind == AreaKind::akLowFuse || area.Kind == AreaKind::akHighFuse ||
        area.Kind == AreaKind::akExtFuse)
      ++target.fuse_bytes;
  target.reset_disable = State().FindParam("RSTDISBL").has_value();
  return target;
}

// --- Checks

std::vector<OperationFinding> AvrPageIcpCore::FindingsBefore(DeviceOperation operation) const {
  std::vector<OperationFinding> findings = DeviceCore::FindingsBefore(operation);
  if (operation != DeviceOperation::opWrite) return findings;
  for (std::size_t row : State().TickedAreas()) {
    const TAreaData& area = Areas()[row];
    if (area.Kind != AreaKind::akLowFuse && area.Kind != AreaKind::akHighFuse &&
        area.Kind != AreaKind::akExtFuse)
      continue;
    for (std::size_t i = 0; i < Nodes().size(); ++i) {
      const TNodeData& node = Nodes()[i];
      if (!node.IsParameter() || node.Area != area.AreaType || node.Selected < 0) continue;
      const std::string& choice = Nodes()[static_cast<std::size_t>(node.Selected)].Text;
      OperationFinding finding;
      if (node.Key == "SPIEN" && choice == "Unprogrammed") {
        finding.kind = FindingKind::kRefuse;
        finding.rule = "fuse-spien";
        finding.text = Tr(
            "SPIEN cannot be changed through the serial interface: the chip keeps it programmed, and only a "
            "high-voltage programmer could unprogram it (after which this adapter no longer reaches the "
            "chip). Choose \"Programmed\" for SPIEN.");
      } else if (node.Key == "RSTDISBL" && choice == "Programmed") {
        finding = FuseRiskFinding(
            "fuse-lockout",
            Tr("Programming RSTDISBL turns the RESET pin into an I/O pin. The chip then no longer enters "
               "serial programming, so this adapter (and any in-circuit programmer) cannot reach it again; "
               "only a high-voltage programmer can unprogram RSTDISBL."),
            Tr("Write the fuses anyway?"));
      } else if (node.Key == "DWEN" && choice == "Programmed") {
        finding = FuseRiskFinding(
            "fuse-lockout",
            Tr("Programming DWEN makes the RESET pin the debugWIRE line. The chip then no longer enters "
               "serial programming; a debugWIRE debugger can disable it again (or a high-voltage "
               "programmer unprograms DWEN)."),
            Tr("Write the fuses anyway?"));
      } else {
        continue;
      }
      findings.push_back(std::move(finding));
    }
    if (area.Kind == AreaKind::akLowFuse) {
      if (auto finding = ClockChangeFinding(known_low_, EncodeByte(area.AreaType)))
        findings.push_back(std::move(*finding));
    }
  }
  return findings;
}

std::string AvrPageIcpCore::OperationNote(DeviceOperation operation) const {
  if (operation == DeviceOperation::opWrite && locked_out_)
    return Tr(
        "The fuses were read back as written. With RSTDISBL or DWEN programmed the chip no longer "
        "enters serial programming, so it cannot be verified or written through this adapter again.");
  if (operation != DeviceOperation::opErase) return {};
  return Tr(
      "Chip Erase cleared the flash, the EEPROM (unless EESAVE is programmed) and the lock bits; it "
      "never changes the fuses or the calibration byte.");
}

void AvrPageIcpCore::CheckSignature(const std::array<std::uint8_t, 3>& signature, DeviceOperation operation) {
  CheckChipSignature(operation, Hex2(signature[0]) + Hex2(signature[1]) + Hex2(signature[2]));
}

std::optional<OperationFinding> AvrPageIcpCore::ClockChangeFinding(std::optional<std::uint8_t> current_low,
                                                                   std::uint8_t next_low) const {
  const auto param = State().FindParam("CKSEL");
  if (!param) return std::nullopt;
  std::optional<std::int32_t> current, next;
  for (std::int32_t choice : ChoicesOf(Nodes(), *param)) {
    const std::string& pattern = Nodes()[static_cast<std::size_t>(choice)].Pattern1;
    if (current_low && PatternMatches(*current_low, pattern)) current = choice;
    if (PatternMatches(next_low, pattern)) next = choice;
  }
  if (!next || next == current) return std::nullopt;
  const std::string& next_text = Nodes()[static_cast<std::size_t>(*next)].Text;
  if (!NeedsBoardClock(next_text)) return std::nullopt;
  const std::string now =
      !current_low ? std::string(Tr("The chip's clock source is not known (its low fuse byte was not read)"))
      : current ? TrFormat("The chip now runs on \"%s\"", {Nodes()[static_cast<std::size_t>(*current)].Text})
                : TrFormat("The chip now runs on CKSEL %s", {Hex2(*current_low)});
  return FuseRiskFinding(
      "fuse-clock",
      TrFormat("%s; the CKSEL choice \"%s\" needs that clock source on the board. Without it the chip "
               "stops, and serial programming works again only once a clock is fed to its XTAL1 pin.",
               {now, next_text}),
      Tr("Write the fuses anyway?"));
}

// --- Protocol

std::uint16_t AvrPageIcpCore::TimedTransfer(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                            std::uint8_t b4, TransferAnswer answer) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint16_t r = link_.Transfer(b1, b2, b3, b4, answer);
  const auto cost =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  transfer_cost_ = transfer_cost_ ? std::min(*transfer_cost_, cost) : cost;
  return r;
}

void AvrPageIcpCore::Sleep(std::int64_t microseconds) {
  Flush();
  if (microseconds <= 0) return;
  counts_.waited_us += static_cast<std::uint64_t>(microseconds);
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

void AvrPageIcpCore::EnablePageProgramming() {
  link_.SetDataLine(0);
  link_.SetClockLine(false);
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    // A positive RESET pulse with SCK low, then the 20 ms the datasheets ask for before the instruction;
    // a chip out of step is brought back the same way.
    link_.SetResetLine(1);
    Wait(1);
    link_.SetResetLine(0);
    Wait(20);
    const std::uint16_t r =
        TimedTransfer(kProgrammingEnable, kEnableEcho, 0x00, 0x00, TransferAnswer::kThird);
    if ((r >> 8) == kEnableEcho) return;
  }
  throw EDeviceError(std::string(Tr(kNotAnswerFromDevice)) +
                     Tr("\nA chip whose RSTDISBL or DWEN fuse is programmed no longer answers in circuit; "
                        "a high-voltage programmer (or debugWIRE for DWEN) brings it back."));
}

void AvrPageIcpCore::WaitReady(std::int32_t datasheet_us) {
  // The wait is counted from the moment the instruction that started the cycle has reached the chip.
  Flush();
  if (!part_.polls || !UsePolling) {
    Sleep(datasheet_us);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::chrono::microseconds budget(datasheet_us);
  const auto limit = budget * kBusyLimitFactor + kBusyLimitMargin;
  const std::chrono::microseconds cost = transfer_cost_.value_or(std::chrono::microseconds(0));
  for (;;) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const auto left = budget - elapsed;
    // On slow lines one poll costs more than the rest of the datasheet's wait: waiting it out is faster.
    if (left.count() > 0 && cost >= left) {
      Sleep(left.count());
      if (cost >= budget) return;  // slow lines: the datasheet's time is all there is to wait
      continue;                    // fast ones: ask whether the chip is really done
    }
    if (left.count() <= 0 && cost >= budget) return;
    ++counts_.polls;
    if ((TimedTransfer(kPollReady, 0x00, 0x00, 0x00, TransferAnswer::kFourth) & 0x01) == 0) return;
    if (std::chrono::steady_clock::now() - start > limit)
      throw EDeviceError("The chip stays busy: Poll RDY/BSY still answers busy after " +
                         std::to_string(limit.count() / 1000) + " ms");
  }
}

void AvrPageIcpCore::SetExtendedAddress(std::uint32_t word) {
  // Only parts beyond 64 Kwords know the instruction; below that the address never needs it.
  if (Areas().empty() || word < 0x10000) return;
  const auto high = static_cast<std::int32_t>(word >> 16);
  if (high == extended_address_) return;
  link_.Transfer(kLoadExtendedAddress, 0x00, static_cast<std::uint8_t>(high), 0x00, TransferAnswer::kNone);
  extended_address_ = high;
}

std::array<std::uint8_t, 3> AvrPageIcpCore::ReadSignatureBytes() {
  std::array<std::uint8_t, 3> signature{};
  for (std::uint8_t index = 0; index < 3; ++index)
    signature[index] = static_cast<std::uint8_t>(
        link_.Transfer(kReadSignature, 0x00, index, 0x00, TransferAnswer::kFourth) & 0xFF);
  return signature;
}

void AvrPageIcpCore::ShowSignature(const std::array<std::uint8_t, 3>& signature) {
  std::string text;
  for (std::uint8_t b : signature) text += Hex2(b) + " ";
  OnMainThread([&] {
    const auto param = State().FindParam("ID");
    if (!param) return;
    State().ShowChipText(*param, text);
  });
}

void AvrPageIcpCore::EraseAndWait() {
  link_.Transfer(kProgrammingEnable, kChipErase, 0x00, 0x00, TransferAnswer::kNone);
  WaitReady(part_.erase_us);
  ++counts_.chip_erases;
  erased_ = true;
}

bool AvrPageIcpCore::EepromErased() {
  // The erase spares the EEPROM while EESAVE is programmed; the chip's own fuse says whether it did.
  if (!erased_) return false;
  const auto param = State().FindParam("EESAVE");
  if (!param) return true;
  const TNodeData& node = Nodes()[static_cast<std::size_t>(*param)];
  const AreaKind kind = AreaKindOf(node.Area);
  if (!IsFuseKind(kind)) return false;
  const std::uint8_t fuse = ReadFuse(kind);
  for (std::int32_t choice : ChoicesOf(Nodes(), *param)) {
    const TNodeData& c = Nodes()[static_cast<std::size_t>(choice)];
    if (c.Text == "Programmed") return !PatternMatches(fuse, c.Pattern1);
  }
  return false;
}

// --- Areas

void AvrPageIcpCore::ReadFlash(std::size_t row, MemoryImage& image) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const IcpAreaBounds bounds = BoundsOf(area);
  AreaDifferences differences(Errors(), area.Caption, 16);
  // A page of reads is one exchange (pages never straddle the 64 Kword boundary of Load Extended Address).
  // The Verify after a Write that erased first reads back only the pages it programmed.
  const bool written_only = VerifyingWrittenOnly();
  const std::int64_t page = part_.page_words;
  for (std::int64_t first = 0; first < bounds.count; first += page) {
    StopCheck();
    const std::int64_t n = std::min(page, bounds.count - first);
    if (written_only && PageErased(image, first, n)) {
      ShowProgress(PercentOf(first + n, bounds.count));
      continue;
    }
    SetExtendedAddress(static_cast<std::uint32_t>(first));
    std::vector<AvrInstruction> batch;
    for (std::int64_t p = first; p < first + n; ++p) {
      const auto hi_address = static_cast<std::uint8_t>((p >> 8) & 0xFF);
      const auto lo_address = static_cast<std::uint8_t>(p & 0xFF);
      batch.push_back(
          AvrSerialLink::InstructionOf(kReadHigh, hi_address, lo_address, 0, TransferAnswer::kFourth));
      batch.push_back(
          AvrSerialLink::InstructionOf(kReadLow, hi_address, lo_address, 0, TransferAnswer::kFourth));
    }
    const std::vector<std::uint16_t> answers = link_.TransferBatch(std::move(batch));
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t p = first + i;
      const auto hi = static_cast<std::uint8_t>(answers[static_cast<std::size_t>(2 * i)]);
      const auto lo = static_cast<std::uint8_t>(answers[static_cast<std::size_t>(2 * i + 1)]);
      const auto w = static_cast<std::uint16_t>(hi << 8 | lo);
      if (Verifying()) {
        const auto source =
            static_cast<std::uint16_t>(ImageByte(image, 2 * p) << 8 | ImageByte(image, 2 * p + 1));
        if (source != w) differences.Add(static_cast<std::uint32_t>(p), source, w);
      } else if (2 * p + 1 < image.DataCount()) {
        image.SetByte(2 * p, hi);
        image.SetByte(2 * p + 1, lo);
      }
      ShowProgress(PercentOf(p + 1, bounds.count));
    }
  }
}

void AvrPageIcpCore::WriteFlash(std::size_t row, const MemoryImage& image) {
  ResetProgress();
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  const std::int64_t page = part_.page_words;
  std::vector<std::uint16_t> words(static_cast<std::size_t>(page));
  for (std::int64_t first = 0; first < bounds.count; first += page) {
    StopCheck();
    // The last page may be partial: only the area's words are loaded, the rest of the buffer stays erased.
    const std::int64_t n = std::min(page, bounds.count - first);
    bool erased = true;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t p = first + i;
      words[static_cast<std::size_t>(i)] =
          static_cast<std::uint16_t>(ImageByte(image, 2 * p) << 8 | ImageByte(image, 2 * p + 1));
      erased = erased && words[static_cast<std::size_t>(i)] == 0xFFFF;
    }
    if (erased) {
      // Programming 0xFF changes no bit: the page is left as it is.
      ++counts_.pages_skipped;
    } else {
      for (std::int64_t i = 0; i < n; ++i) {
        const std::uint16_t w = words[static_cast<std::size_t>(i)];
        const auto index = static_cast<std::uint8_t>(i);
        // The low byte of a word is loaded before its high byte.
        link_.Transfer(kLoadPageLow, 0x00, index, static_cast<std::uint8_t>(w & 0xFF), TransferAnswer::kNone);
        link_.Transfer(kLoadPageHigh, 0x00, index, static_cast<std::uint8_t>(w >> 8), TransferAnswer::kNone);
      }
      const auto address = static_cast<std::uint32_t>(first);
      SetExtendedAddress(address);
      link_.Transfer(kWritePage, static_cast<std::uint8_t>((address >> 8) & 0xFF),
                     static_cast<std::uint8_t>(address & 0xFF), 0x00, TransferAnswer::kNone);
      if (Adapter().TimesPageWrites()) {
        Flush();
      } else {
        WaitReady(part_.flash_us);
      }
      ++counts_.pages_written;
    }
    ShowProgress(PercentOf(first + n, bounds.count));
  }
}

void AvrPageIcpCore::ReadEeprom(std::size_t row, MemoryImage& image) {
  ResetProgress();
  const TAreaData& area = Areas().at(row);
  const IcpAreaBounds bounds = BoundsOf(area);
  AreaDifferences differences(Errors(), area.Caption, 8);
  constexpr std::int64_t kBlock = 64;  // bytes read in one exchange
  // The Verify after a Write that left the erased EEPROM's FF bytes out reads back only the others.
  const bool written_only = VerifyingWrittenOnly() && eeprom_skipped_erased_;
  for (std::int64_t first = 0; first < bounds.count; first += kBlock) {
    StopCheck();
    const std::int64_t n = std::min(kBlock, bounds.count - first);
    std::vector<AvrInstruction> batch;
    std::vector<std::int64_t> read;  // the addresses the batch reads
    for (std::int64_t p = first; p < first + n; ++p) {
      if (written_only && ImageByte(image, p) == 0xFF) continue;
      read.push_back(p);
      batch.push_back(AvrSerialLink::InstructionOf(kReadEeprom, static_cast<std::uint8_t>(p >> 8),
                                                   static_cast<std::uint8_t>(p & 0xFF), 0,
                                                   TransferAnswer::kFourth));
    }
    const std::vector<std::uint16_t> answers =
        batch.empty() ? std::vector<std::uint16_t>{} : link_.TransferBatch(std::move(batch));
    for (std::size_t i = 0; i < read.size(); ++i) {
      const std::int64_t p = read[i];
      const auto b = static_cast<std::uint8_t>(answers[i]);
      if (Verifying()) {
        if (ImageByte(image, p) != b) differences.Add(static_cast<std::uint32_t>(p), ImageByte(image, p), b);
      } else if (p < image.DataCount()) {
        image.SetByte(p, b);
      }
      ShowProgress(PercentOf(p + 1, bounds.count));
    }
  }
}

void AvrPageIcpCore::WriteEeprom(std::size_t row, const MemoryImage& image) {
  ResetProgress();
  const IcpAreaBounds bounds = BoundsOf(Areas().at(row));
  const std::int64_t page = part_.eeprom_page > 0 ? part_.eeprom_page : 1;
  const bool erased = EepromErased();
  eeprom_skipped_erased_ = erased;
  for (std::int64_t first = 0; first < bounds.count; first += page) {
    StopCheck();
    const std::int64_t n = std::min(page, bounds.count - first);
    bool all_erased = erased;
    for (std::int64_t i = 0; i < n && all_erased; ++i) all_erased = ImageByte(image, first + i) == 0xFF;
    if (all_erased) {
      // Just erased to 0xFF: writing 0xFF again would only cost the write cycle.
      ++counts_.eeprom_skipped;
      ShowProgress(PercentOf(first + n, bounds.count));
      continue;
    }
    const auto hi = static_cast<std::uint8_t>(first >> 8);
    const auto lo = static_cast<std::uint8_t>(first & 0xFF);
    if (part_.eeprom_page > 0) {
      for (std::int64_t i = 0; i < n; ++i)
        link_.Transfer(kLoadEepromPage, 0x00, static_cast<std::uint8_t>(i), ImageByte(image, first + i),
                       TransferAnswer::kNone);
      link_.Transfer(kWriteEepromPage, hi, lo, 0x00, TransferAnswer::kNone);
    } else {
      link_.Transfer(kWriteEeprom, hi, lo, ImageByte(image, first), TransferAnswer::kNone);
    }
    WaitReady(part_.eeprom_us);
    ShowProgress(PercentOf(first + n, bounds.count));
  }
}

std::uint8_t AvrPageIcpCore::ReadFuse(AreaKind kind) {
  const FuseInstruction* f = FuseInstructionOf(kind);
  return static_cast<std::uint8_t>(link_.Transfer(f->read1, f->read2, 0x00, 0x00, TransferAnswer::kFourth) &
                                   0xFF);
}

std::uint8_t AvrPageIcpCore::EncodeByte(std::string_view area_type) const {
  // Bits that no parameter defines stay 1 (unprogrammed), as the chip ships them.
  const ValueAndMask vm = zembrix::BuildValueAndMask(Nodes(), area_type);
  return static_cast<std::uint8_t>(((vm.value & vm.mask) | ~vm.mask) & 0xFF);
}

void AvrPageIcpCore::ReadFuseArea(std::size_t row) {
  const TAreaData& area = Areas()[row];
  const std::uint8_t r = ReadFuse(area.Kind);
  if (area.Kind == AreaKind::akLowFuse) known_low_ = r;
  if (Verifying()) {
    const ValueAndMask expected = zembrix::BuildValueAndMask(Nodes(), area.AreaType);
    const unsigned chip = r & expected.mask & 0xFF;
    const unsigned source = expected.value & expected.mask & 0xFF;
    if (chip != source) Errors().push_back(ValueDifferenceLine(area.AreaType, source, chip));
  } else {
    OnMainThread([&] { State().DecodeParams(area.AreaType, r, PatternField::kPattern1); });
  }
}

void AvrPageIcpCore::WriteFuseArea(std::size_t row) {
  const TAreaData& area = Areas()[row];
  const FuseInstruction* f = FuseInstructionOf(area.Kind);
  const std::uint8_t value = EncodeByte(area.AreaType);
  if (area.Kind == AreaKind::akLowFuse) {
    // The question before the operation went by the byte last seen; if the chip has another one now, its
    // own byte decides (with none seen, the question was already asked as one about an unknown source).
    const std::uint8_t current = ReadFuse(area.Kind);
    if (known_low_ && current != *known_low_) {
      if (auto finding = ClockChangeFinding(current, value)) ConfirmFinding(*finding);
    }
  }
  link_.Transfer(kProgrammingEnable, f->write2, 0x00, value, TransferAnswer::kNone);
  WaitReady(part_.fuse_us);
  // The chip must have taken exactly what was written.
  const std::uint8_t back = ReadFuse(area.Kind);
  if (area.Kind == AreaKind::akLowFuse) known_low_ = back;
  for (const char* key : {"RSTDISBL", "DWEN"}) {
    const auto param = State().FindParam(key);
    if (!param || Nodes()[static_cast<std::size_t>(*param)].Area != area.AreaType) continue;
    for (std::int32_t choice : ChoicesOf(Nodes(), *param)) {
      const TNodeData& c = Nodes()[static_cast<std::size_t>(choice)];
      if (c.Text == "Programmed" && PatternMatches(back, c.Pattern1)) locked_out_ = true;
    }
  }
  if (back != value)
    throw EDeviceError(
        TrFormat(area.Kind == AreaKind::akLockBits
                     ? TrMark("%s reads %s after writing %s: the chip did not take the lock bits")
                     : TrMark("%s reads %s after writing %s: the chip did not take the fuses"),
                 {area.Caption, Hex2(back), Hex2(value)}));
}

void AvrPageIcpCore::ReadCalibration(std::size_t row) {
  const IcpAreaBounds bounds = BoundsOf(Areas()[row]);
  std::string text;
  for (std::int64_t i = 0; i < bounds.count; ++i) {
    const unsigned b =
        link_.Transfer(kReadCalibration, 0x00, static_cast<std::uint8_t>(i), 0x00, TransferAnswer::kFourth) &
        0xFF;
    if (!text.empty()) text += " ";
    text += Hex2(b);
  }
  if (Verifying()) return;  // read only: nothing to compare with
  OnMainThread([&] {
    for (std::size_t i = 0; i < Nodes().size(); ++i) {
      if (!Nodes()[i].IsParameter() || Nodes()[i].Area != Areas()[row].AreaType) continue;
      State().ShowChipText(static_cast<std::int32_t>(i), text);
    }
  });
}

// --- Routines

void AvrPageIcpCore::ReadChip() {
  counts_ = {};
  transfer_cost_.reset();
  extended_address_ = -1;
  Thread().Purge();
  EnablePageProgramming();
  for (std::size_t row : State().TickedAreas()) {
    const AreaKind kind = Areas()[row].Kind;
    if (kind == AreaKind::akCode) {
      ReadFlash(row, Host().CodeImage());
    } else if (kind == AreaKind::akEeprom) {
      ReadEeprom(row, Host().EepromImage());
    } else if (IsFuseKind(kind)) {
      ReadFuseArea(row);
    } else if (kind == AreaKind::akCalibration) {
      ReadCalibration(row);
    }
  }
  ShowSignature(ReadSignatureBytes());
}

void AvrPageIcpCore::WriteChip() {
  counts_ = {};
  locked_out_ = false;
  transfer_cost_.reset();
  extended_address_ = -1;
  Thread().Purge();
  EnablePageProgramming();
  const std::array<std::uint8_t, 3> signature = ReadSignatureBytes();
  ShowSignature(signature);
  CheckSignature(signature, DeviceOperation::opWrite);
  const std::vector<std::size_t> rows = State().TickedAreas();
  const bool writes_code = std::any_of(
      rows.begin(), rows.end(), [&](std::size_t row) { return Areas()[row].Kind == AreaKind::akCode; });
  erased_ = false;
  eeprom_skipped_erased_ = false;
  if (writes_code && EraseBeforeWrite().value_or(true)) {
    EraseAndWait();
    SetWriteSkippedErased(true);
  }
  // Memories first, the lock bits last: a lock written earlier would refuse the rest.
  for (std::size_t row : rows) {
    const AreaKind kind = Areas()[row].Kind;
    if (kind == AreaKind::akCode) WriteFlash(row, Host().CodeImage());
    if (kind == AreaKind::akEeprom) WriteEeprom(row, Host().EepromImage());
  }
  for (std::size_t row : rows) {
    const AreaKind kind = Areas()[row].Kind;
    if (IsFuseKind(kind) && kind != AreaKind::akLockBits) WriteFuseArea(row);
  }
  for (std::size_t row : rows)
    if (Areas()[row].Kind == AreaKind::akLockBits) WriteFuseArea(row);
}

void AvrPageIcpCore::EraseChip() {
  counts_ = {};
  transfer_cost_.reset();
  Thread().Purge();
  EnablePageProgramming();
  const std::array<std::uint8_t, 3> signature = ReadSignatureBytes();
  ShowSignature(signature);
  CheckSignature(signature, DeviceOperation::opErase);
  EraseAndWait();
}

}  // namespace zembrix
