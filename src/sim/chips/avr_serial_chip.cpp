// The AVR serial programming model: pin decoding, the instruction set and the memories.
#include "sim/chips/avr_serial_chip.h"

#include "link/serial_device.h"
#include "sim/chips/chip_state_file.h"

namespace zembrix {

namespace {

constexpr std::size_t kInstructionLogLimit = 1'000'000;
// Self-timed write cycles (datasheet minimum waits): a flash or EEPROM byte, and the chip erase. Lock and
// fuse writes take the part's own cycle (see AvrPart::fuse_us).
constexpr std::chrono::microseconds kWriteTime{4000};
constexpr std::chrono::microseconds kEraseTime{10000};

std::int32_t Wrap(std::int32_t address, std::size_t size) {
  // Address bits above the memory's size are "don't care" in the instruction encoding.
  return size == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(address) % size);
}

}  // namespace

AvrSerialChip::AvrSerialChip(const AvrPart& part, std::int32_t flash_words, std::int32_t eeprom_bytes)
    : part_(part),
      flash_(static_cast<std::size_t>(flash_words > 0 ? flash_words : part.flash_words), 0xFFFF),
      eeprom_(static_cast<std::size_t>(eeprom_bytes >= 0 ? eeprom_bytes : part.eeprom_bytes), 0xFF),
      fuses_(part.factory_fuses),
      signature_(part.signature) {}

void AvrSerialChip::OutputLinesChanged(const HostOutputLines& lines) {
  std::lock_guard lock(mutex_);
  const AvrPinEdges pins = DecodeAvrPins(lines_, lines);
  lines_ = lines;
  if (pins.reset_edge) {
    // Either edge ends programming; the falling one starts the interface with an empty frame.
    enabled_ = false;
    frame_.Restart(pins.reset_low ? clock_slip_ : 0);
    UpdateMiso();
    return;
  }
  if (!pins.reset_low) return;
  if (pins.sck_rose) RisingEdge(lines.dtr);
  if (pins.sck_fell) UpdateMiso();
}

std::uint32_t AvrSerialChip::ModemStatus() const {
  std::lock_guard lock(mutex_);
  return lines_.brk && miso_ ? kModemCts : 0;
}

void AvrSerialChip::RisingEdge(bool mosi) {
  ++pulses_;
  if (never_enables_) return;
  if (frame_.ShiftIn(mosi)) {
    FrameComplete();
    frame_.Restart();
  }
}

std::uint8_t AvrSerialChip::OutputByte(int byte_index) const {
  if (const std::optional<std::uint8_t> echo = frame_.Echo(byte_index, enabled_))
    return part_.echoes ? *echo : 0x00;
  const std::uint8_t b1 = frame_[0];
  // A memory still being written reads as 0xFF until its write cycle has ended.
  if (Busy() && ((b1 & 0xF7) == 0x20 || b1 == 0xA0)) return 0xFF;
  const std::int32_t address = (frame_[1] << 8) | frame_[2];
  if ((b1 & 0xF7) == 0x20) {
    const std::uint16_t word = flash_[static_cast<std::size_t>(Wrap(address, flash_.size()))];
    return static_cast<std::uint8_t>((b1 & 0x08) ? word >> 8 : word & 0xFF);
  }
  if (b1 == 0xA0) {
    return eeprom_.empty()
               ? 0xFF
               : static_cast<std::uint8_t>(eeprom_[static_cast<std::size_t>(Wrap(address, eeprom_.size()))]);
  }
  if (b1 == 0x58 || b1 == 0x50) return LockOrFuseRead(b1);
  if (b1 == 0x30) {
    const int index = frame_[2] & 0x03;
    // With both lock bits programmed the signature is hidden: the chip gives 00, 01, 02.
    if (lock_bits_ == 0) return static_cast<std::uint8_t>(index);
    return index < 3 ? signature_[static_cast<std::size_t>(index)] : 0xFF;
  }
  // An unknown instruction echoes its third byte during the fourth, on the parts that echo.
  return part_.echoes ? frame_[2] : 0x00;
}

std::uint8_t AvrSerialChip::LockOrFuseRead(std::uint8_t instruction) const {
  switch (part_.lock_read) {
    case AvrLockRead::kNone:
      return 0xFF;
    case AvrLockRead::kLockAndFuses:
      return instruction == 0x58 ? ComposeLockAndFuse() : 0xFF;
    case AvrLockRead::kSeparate:
      if (instruction == 0x58)
        return static_cast<std::uint8_t>(0xF9 | (((lock_bits_ >> 1) & 1) << 2) | ((lock_bits_ & 1) << 1));
      return static_cast<std::uint8_t>(0xC0 | (fuses_ & 0x1F));  // SPIEN (bit 5) programmed
  }
  return 0xFF;
}

void AvrSerialChip::UpdateMiso() {
  if (!lines_.brk || never_enables_) {
    miso_ = false;
    return;
  }
  miso_ = frame_.MisoBit(OutputByte(frame_.ByteIndex()));
}

void AvrSerialChip::FrameComplete() {
  const std::uint8_t b1 = frame_[0], b2 = frame_[1], b4 = frame_[3];
  if (instruction_log_.size() < kInstructionLogLimit) instruction_log_.push_back(b1);
  if (!enabled_) {
    enabled_ = b1 == 0xAC && b2 == 0x53;
    return;
  }
  const std::int32_t address = (frame_[1] << 8) | frame_[2];
  if (Busy()) return;  // instructions during a write cycle are lost
  if (b1 == 0xAC) {
    if ((b2 & 0xE0) == 0x80) {
      EraseChip();
      busy_until_ = Now() + kEraseTime * cycle_factor_;
    } else if ((b2 & 0xE0) == 0xE0) {
      // Write Lock Bits: 1111 1211, a '0' programs; only an erase sets them back.
      lock_bits_ &= static_cast<std::uint8_t>(((b2 >> 1) & 1) | (((b2 >> 2) & 1) << 1));
      busy_until_ = Now() + std::chrono::microseconds(part_.fuse_us) * cycle_factor_;
    } else if ((b2 & 0xE0) == 0xA0 && part_.writable_fuses != 0) {
      fuses_ = static_cast<std::uint8_t>((fuses_ & ~part_.writable_fuses) | (b2 & part_.writable_fuses));
      busy_until_ = Now() + std::chrono::microseconds(part_.fuse_us) * cycle_factor_;
    }
  } else if ((b1 & 0xF7) == 0x40) {
    if (LockedAgainstWrites() || flash_.empty()) return;
    std::uint16_t& word = flash_[static_cast<std::size_t>(Wrap(address, flash_.size()))];
    busy_until_ = Now() + kWriteTime * cycle_factor_;
    // Flash programming only clears bits; the erase sets them.
    word &=
        (b1 & 0x08) ? static_cast<std::uint16_t>((b4 << 8) | 0xFF) : static_cast<std::uint16_t>(0xFF00 | b4);
  } else if (b1 == 0xC0) {
    if (LockedAgainstWrites() || eeprom_.empty()) return;
    eeprom_[static_cast<std::size_t>(Wrap(address, eeprom_.size()))] = b4;  // auto-erase, then write
    busy_until_ = Now() + kWriteTime * cycle_factor_;
  }
}

void AvrSerialChip::SetSlowCycles(int factor) {
  std::lock_guard lock(mutex_);
  cycle_factor_ = factor < 1 ? 1 : factor;
}

bool AvrSerialChip::Busy() const {
  return Now() < busy_until_;
}

void AvrSerialChip::EraseChip() {
  std::fill(flash_.begin(), flash_.end(), 0xFFFF);
  std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
  lock_bits_ = 0x3;
}

void AvrSerialChip::SetNeverEnables(bool never) {
  std::lock_guard lock(mutex_);
  never_enables_ = never;
  UpdateMiso();
}

void AvrSerialChip::SetClockSlip(int bits) {
  std::lock_guard lock(mutex_);
  clock_slip_ = bits < 0 ? 0 : bits;
}

std::uint16_t AvrSerialChip::FlashWord(std::int32_t word) const {
  std::lock_guard lock(mutex_);
  return flash_.at(static_cast<std::size_t>(word));
}

void AvrSerialChip::SetFlashWord(std::int32_t word, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  flash_.at(static_cast<std::size_t>(word)) = value;
}

std::uint8_t AvrSerialChip::EepromByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::uint8_t>(eeprom_.at(static_cast<std::size_t>(address)));
}

void AvrSerialChip::SetEepromByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  eeprom_.at(static_cast<std::size_t>(address)) = value;
}

std::uint8_t AvrSerialChip::LockAndFuseByte() const {
  std::lock_guard lock(mutex_);
  return ComposeLockAndFuse();
}

std::uint8_t AvrSerialChip::ComposeLockAndFuse() const {
  // L1 L2 SPIEN (always programmed: serial programming works only with it) F4..F0.
  return static_cast<std::uint8_t>(((lock_bits_ & 1) << 7) | (((lock_bits_ >> 1) & 1) << 6) |
                                   (fuses_ & 0x1F));
}

void AvrSerialChip::SetLockAndFuseByte(std::uint8_t value) {
  std::lock_guard lock(mutex_);
  lock_bits_ = static_cast<std::uint8_t>(((value >> 7) & 1) | (((value >> 6) & 1) << 1));
  fuses_ = value & 0x1F;
}

void AvrSerialChip::SetSignature(std::array<std::uint8_t, 3> signature) {
  std::lock_guard lock(mutex_);
  signature_ = signature;
}

std::int32_t AvrSerialChip::FlashWords() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(flash_.size());
}

std::int32_t AvrSerialChip::EepromBytes() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(eeprom_.size());
}

bool AvrSerialChip::ProgrammingEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::uint64_t AvrSerialChip::ClockPulses() const {
  std::lock_guard lock(mutex_);
  return pulses_;
}

std::vector<std::uint8_t> AvrSerialChip::InstructionLog() const {
  std::lock_guard lock(mutex_);
  return instruction_log_;
}

void AvrSerialChip::ClearInstructionLog() {
  std::lock_guard lock(mutex_);
  instruction_log_.clear();
}

void AvrSerialChip::SaveState(const std::filesystem::path& file) const {
  ChipState state;
  {
    std::lock_guard lock(mutex_);
    state.part = std::string(part_.name);
    state.arrays["flash"] = flash_;
    state.arrays["eeprom"] = eeprom_;
    state.arrays["lock_fuses"] = {ComposeLockAndFuse()};
    state.arrays["signature"] = {signature_[0], signature_[1], signature_[2]};
  }
  WriteChipStateFile(file, state);
}

void AvrSerialChip::LoadState(const std::filesystem::path& file) {
  const std::optional<ChipState> state = ReadChipStateFileFor(file, part_.name);
  if (!state) return;
  std::lock_guard lock(mutex_);
  std::vector<std::uint16_t> flash(flash_.size()), eeprom(eeprom_.size()), lock_fuses(1), signature(3);
  TakeChipArray(*state, "flash", flash);
  TakeChipArray(*state, "eeprom", eeprom);
  TakeChipArray(*state, "lock_fuses", lock_fuses);
  TakeChipArray(*state, "signature", signature);
  flash_ = std::move(flash);
  for (auto& cell : eeprom) cell &= 0xFF;
  eeprom_ = std::move(eeprom);
  lock_bits_ = static_cast<std::uint8_t>(((lock_fuses[0] >> 7) & 1) | (((lock_fuses[0] >> 6) & 1) << 1));
  fuses_ = lock_fuses[0] & 0x1F;
  for (std::size_t i = 0; i < 3; ++i) signature_[i] = static_cast<std::uint8_t>(signature[i]);
}

}  // namespace zembrix
