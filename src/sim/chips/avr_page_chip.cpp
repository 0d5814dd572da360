// The page-mode AVR serial programming model: pin decoding, the instruction set and the memories.
#include "sim/chips/avr_page_chip.h"

#include <algorithm>

#include "link/serial_device.h"
#include "sim/chips/chip_state_file.h"

namespace zembrix {

namespace {

constexpr std::uint8_t kCalibrationBase = 0x9C;

}  // namespace

AvrPageChip::AvrPageChip(const AvrPagePart& part, std::int32_t flash_words, std::int32_t eeprom_bytes)
    : part_(part),
      flash_(static_cast<std::size_t>(flash_words > 0 ? flash_words : part.flash_words), 0xFFFF),
      eeprom_(static_cast<std::size_t>(eeprom_bytes >= 0 ? eeprom_bytes : part.eeprom_bytes), 0xFF),
      page_buffer_(static_cast<std::size_t>(std::max(part.page_words, 1)), 0xFFFF),
      eeprom_buffer_(static_cast<std::size_t>(std::max(part.eeprom_page, 1)), 0xFF),
      eeprom_loaded_(eeprom_buffer_.size(), false),
      fuses_(part.factory_fuses),
      signature_(part.signature) {}

void AvrPageChip::OutputLinesChanged(const HostOutputLines& lines) {
  std::lock_guard lock(mutex_);
  const AvrPinEdges pins = DecodeAvrPins(lines_, lines);
  lines_ = lines;
  if (pins.reset_edge) {
    enabled_ = false;
    frame_.Restart();
    UpdateMiso();
    return;
  }
  if (!pins.reset_low) return;
  if (pins.sck_rose) RisingEdge(lines.dtr);
  if (pins.sck_fell) UpdateMiso();
}

std::uint32_t AvrPageChip::ModemStatus() const {
  std::lock_guard lock(mutex_);
  return lines_.brk && miso_ ? kModemCts : 0;
}

bool AvrPageChip::FuseProgrammed(AvrFuseBit fuse) const {
  return fuse.byte >= 0 && ((fuses_[static_cast<std::size_t>(fuse.byte)] >> fuse.bit) & 1) == 0;
}

bool AvrPageChip::LockedOut() const {
  // RSTDISBL makes RESET an I/O pin, DWEN makes it the debugWIRE line: either way serial programming
  // cannot be entered any more.
  return never_enables_ || FuseProgrammed(part_.rstdisbl) || FuseProgrammed(part_.dwen);
}

void AvrPageChip::RisingEdge(bool mosi) {
  if (LockedOut() && !enabled_) return;
  if (frame_.ShiftIn(mosi)) {
    FrameComplete();
    frame_.Restart();
  }
}

bool AvrPageChip::Busy() const {
  return Now() < busy_until_;
}

void AvrPageChip::StartCycle(std::int32_t microseconds) {
  busy_until_ = Now() + std::chrono::microseconds(microseconds) * cycle_factor_;
}

std::uint16_t AvrPageChip::ReadFlash(std::uint32_t word) const {
  return word < flash_.size() ? flash_[word] : 0xFFFF;
}

std::uint8_t AvrPageChip::OutputByte(int byte_index) const {
  if (const std::optional<std::uint8_t> echo = frame_.Echo(byte_index, enabled_)) return *echo;
  const std::uint8_t b1 = frame_[0], b2 = frame_[1], b3 = frame_[2];
  if (b1 == 0xF0 && part_.polls) return Busy() ? 0x01 : 0x00;
  if (Busy()) return 0xFF;
  const std::uint32_t address = static_cast<std::uint32_t>(b2 << 8 | b3);
  switch (b1) {
    case 0x20:
    case 0x28: {
      const std::uint16_t word = ReadFlash(static_cast<std::uint32_t>(extended_address_) << 16 | address);
      return static_cast<std::uint8_t>(b1 == 0x28 ? word >> 8 : word & 0xFF);
    }
    case 0xA0:
      return address < eeprom_.size() ? eeprom_[address] : 0xFF;
    case 0x50:
      return b2 == 0x08 ? fuses_[2] : fuses_[0];
    case 0x58:
      return b2 == 0x08 ? fuses_[1] : lock_;
    case 0x30:
      return (b3 & 0x03) < 3 ? signature_[b3 & 0x03] : 0xFF;
    case 0x38:
      return b3 < part_.calibration_bytes ? static_cast<std::uint8_t>(kCalibrationBase + b3) : 0xFF;
    default:
      return b3;
  }
}

void AvrPageChip::UpdateMiso() {
  if (!lines_.brk || (LockedOut() && !enabled_)) {
    miso_ = false;
    return;
  }
  miso_ = frame_.MisoBit(OutputByte(frame_.ByteIndex()));
}

void AvrPageChip::WriteFuse(int byte, std::uint8_t value) {
  const auto i = static_cast<std::size_t>(byte);
  const std::uint8_t bits = part_.fuse_bits[i];
  if (bits == 0) return;
  std::uint8_t next = static_cast<std::uint8_t>((value & bits) | ~bits);
  if (part_.spien.byte == byte) {
    // SPIEN is out of the serial interface's reach: it keeps its level.
    const auto mask = static_cast<std::uint8_t>(1u << part_.spien.bit);
    next = static_cast<std::uint8_t>((next & ~mask) | (fuses_[i] & mask));
  }
  fuses_[i] = next;
}

void AvrPageChip::EraseChip() {
  std::fill(flash_.begin(), flash_.end(), 0xFFFF);
  if (!FuseProgrammed(part_.eesave)) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
  lock_ = 0xFF;
  ++chip_erases_;
}

void AvrPageChip::FrameComplete() {
  const std::uint8_t b1 = frame_[0], b2 = frame_[1], b3 = frame_[2], b4 = frame_[3];
  if (!enabled_) {
    enabled_ = b1 == 0xAC && b2 == 0x53 && !LockedOut();
    return;
  }
  if (b1 == 0xF0) return;
  if (Busy()) {
    ++lost_;
    return;
  }
  const bool write_protected = (lock_ & 0x01) == 0;  // lock mode 2 or 3
  const std::uint32_t address = static_cast<std::uint32_t>(b2 << 8 | b3);
  switch (b1) {
    case 0xAC:
      if ((b2 & 0xE0) == 0x80) {
        EraseChip();
        StartCycle(part_.erase_us);
      } else if ((b2 & 0xE0) == 0xE0) {
        lock_ &= static_cast<std::uint8_t>(b4 | ~part_.lock_bits);
        StartCycle(part_.fuse_us);
      } else if (b2 == 0xA0 || b2 == 0xA8 || b2 == 0xA4) {
        WriteFuse(b2 == 0xA0 ? 0 : b2 == 0xA8 ? 1 : 2, b4);
        StartCycle(part_.fuse_us);
      }
      break;
    case 0x40:
    case 0x48: {
      std::uint16_t& word = page_buffer_[b3 % page_buffer_.size()];
      word = b1 == 0x48 ? static_cast<std::uint16_t>((word & 0x00FF) | (b4 << 8))
                        : static_cast<std::uint16_t>((word & 0xFF00) | b4);
      break;
    }
    case 0x4D:
      extended_address_ = b3;
      break;
    case 0x4C: {
      const std::uint32_t word = static_cast<std::uint32_t>(extended_address_) << 16 | address;
      const std::uint32_t first = word - word % static_cast<std::uint32_t>(page_buffer_.size());
      if (!write_protected) {
        for (std::size_t i = 0; i < page_buffer_.size(); ++i)
          if (first + i < flash_.size()) flash_[first + i] &= page_buffer_[i];
        ++page_writes_;
      }
      std::fill(page_buffer_.begin(), page_buffer_.end(), 0xFFFF);
      StartCycle(part_.flash_us);
      break;
    }
    case 0xC0:
      if (!write_protected && address < eeprom_.size()) eeprom_[address] = b4;
      StartCycle(part_.eeprom_us);
      break;
    case 0xC1:
      if (part_.eeprom_page > 0) {
        eeprom_buffer_[b3 % eeprom_buffer_.size()] = b4;
        eeprom_loaded_[b3 % eeprom_buffer_.size()] = true;
      }
      break;
    case 0xC2:
      if (part_.eeprom_page > 0) {
        const std::uint32_t first = address - address % static_cast<std::uint32_t>(eeprom_buffer_.size());
        for (std::size_t i = 0; i < eeprom_buffer_.size(); ++i)
          if (!write_protected && eeprom_loaded_[i] && first + i < eeprom_.size())
            eeprom_[first + i] = eeprom_buffer_[i];
        std::fill(eeprom_loaded_.begin(), eeprom_loaded_.end(), false);
        StartCycle(part_.eeprom_us);
      }
      break;
    default:
      break;
  }
}

void AvrPageChip::SetNeverEnables(bool never) {
  std::lock_guard lock(mutex_);
  never_enables_ = never;
  UpdateMiso();
}

void AvrPageChip::SetSlowCycles(int factor) {
  std::lock_guard lock(mutex_);
  cycle_factor_ = factor < 1 ? 1 : factor;
}

std::uint16_t AvrPageChip::FlashWord(std::int32_t word) const {
  std::lock_guard lock(mutex_);
  return flash_.at(static_cast<std::size_t>(word));
}

void AvrPageChip::SetFlashWord(std::int32_t word, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  flash_.at(static_cast<std::size_t>(word)) = value;
}

std::uint8_t AvrPageChip::EepromByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  return eeprom_.at(static_cast<std::size_t>(address));
}

void AvrPageChip::SetEepromByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  eeprom_.at(static_cast<std::size_t>(address)) = value;
}

std::uint8_t AvrPageChip::Fuse(int byte) const {
  std::lock_guard lock(mutex_);
  return fuses_.at(static_cast<std::size_t>(byte));
}

void AvrPageChip::SetFuse(int byte, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  fuses_.at(static_cast<std::size_t>(byte)) = value;
}

std::uint8_t AvrPageChip::LockBits() const {
  std::lock_guard lock(mutex_);
  return lock_;
}

std::uint8_t AvrPageChip::Calibration(int index) const {
  std::lock_guard lock(mutex_);
  return index >= 0 && index < part_.calibration_bytes ? static_cast<std::uint8_t>(kCalibrationBase + index)
                                                       : 0xFF;
}

void AvrPageChip::SetSignature(std::array<std::uint8_t, 3> signature) {
  std::lock_guard lock(mutex_);
  signature_ = signature;
}

std::int32_t AvrPageChip::FlashWords() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(flash_.size());
}

std::int32_t AvrPageChip::EepromBytes() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(eeprom_.size());
}

bool AvrPageChip::ProgrammingEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::uint64_t AvrPageChip::PageWrites() const {
  std::lock_guard lock(mutex_);
  return page_writes_;
}

std::uint64_t AvrPageChip::ChipErases() const {
  std::lock_guard lock(mutex_);
  return chip_erases_;
}

std::uint64_t AvrPageChip::LostInstructions() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

void AvrPageChip::SaveState(const std::filesystem::path& file) const {
  ChipState state;
  {
    std::lock_guard lock(mutex_);
    state.part = std::string(part_.name);
    state.arrays["flash"] = flash_;
    state.arrays["eeprom"].assign(eeprom_.begin(), eeprom_.end());
    state.arrays["fuses"] = {fuses_[0], fuses_[1], fuses_[2]};
    state.arrays["lock"] = {lock_};
    state.arrays["signature"] = {signature_[0], signature_[1], signature_[2]};
  }
  WriteChipStateFile(file, state);
}

void AvrPageChip::LoadState(const std::filesystem::path& file) {
  const std::optional<ChipState> state = ReadChipStateFileFor(file, part_.name);
  if (!state) return;
  std::lock_guard lock(mutex_);
  std::vector<std::uint16_t> flash(flash_.size()), eeprom(eeprom_.size()), fuses(3), lock_bits(1),
      signature(3);
  TakeChipArray(*state, "flash", flash);
  TakeChipArray(*state, "eeprom", eeprom);
  TakeChipArray(*state, "fuses", fuses);
  TakeChipArray(*state, "lock", lock_bits);
  TakeChipArray(*state, "signature", signature);
  flash_ = std::move(flash);
  for (std::size_t i = 0; i < eeprom_.size(); ++i) eeprom_[i] = static_cast<std::uint8_t>(eeprom[i]);
  for (std::size_t i = 0; i < 3; ++i) {
    fuses_[i] = static_cast<std::uint8_t>(fuses[i]);
    signature_[i] = static_cast<std::uint8_t>(signature[i]);
  }
  lock_ = static_cast<std::uint8_t>(lock_bits[0]);
}

}  // namespace zembrix
