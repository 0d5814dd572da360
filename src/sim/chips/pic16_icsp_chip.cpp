// The PIC16 ICSP model: pin decoding, the command set, the address counter and the memories.
#include "sim/chips/pic16_icsp_chip.h"

#include <algorithm>

#include "link/serial_device.h"
#include "sim/chips/chip_state_file.h"

namespace zembrix {

namespace {

constexpr std::uint16_t kConfigSpace = 0x2000;
constexpr std::uint16_t kDeviceIdAddress = 0x2006;
constexpr std::uint16_t kConfigWordAddress = 0x2007;
constexpr std::uint16_t kWordMask = 0x3FFF;
constexpr std::size_t kCommandLogLimit = 1'000'000;
// Self-timed cycles (typical datasheet values): an erase/program cycle of one word, a programming-only
// cycle of the PIC16F7x, and the bulk erases.
constexpr std::chrono::microseconds kEraseProgramTime{4000};
constexpr std::chrono::microseconds kProgramOnlyTime{1000};
constexpr std::chrono::microseconds kEraseTime{10000};

}  // namespace

Pic16IcspChip::Pic16IcspChip(const PicPart& part, std::int32_t code_words, std::int32_t eeprom_bytes)
    : part_(part),
      code_(static_cast<std::size_t>(code_words > 0 ? code_words : part.code_words), kWordMask),
      eeprom_(static_cast<std::size_t>(eeprom_bytes >= 0 ? eeprom_bytes : part.eeprom_bytes), 0xFF) {}

void Pic16IcspChip::OutputLinesChanged(const HostOutputLines& lines) {
  std::lock_guard lock(mutex_);
  const HostOutputLines previous = lines_;
  lines_ = lines;
  if (lines.brk != previous.brk) {
    // Vpp: rising with PGC low enters programming mode at address 0; falling leaves it.
    if (lines.brk && !lines.rts) {
      EnterProgramming();
    } else {
      phase_ = Phase::kOff;
      driving_ = false;
    }
    return;
  }
  if (phase_ == Phase::kOff) return;
  if (lines.rts && !previous.rts) RisingEdge();
  if (!lines.rts && previous.rts) FallingEdge(HostLevel() && !(driving_ && !drive_level_));
}

std::uint32_t Pic16IcspChip::ModemStatus() const {
  std::lock_guard lock(mutex_);
  const bool chip_pulls_low = driving_ && !drive_level_ && !absent_;
  return HostLevel() && !chip_pulls_low ? kModemCts : 0;
}

void Pic16IcspChip::EnterProgramming() {
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
  pc_ = 0;
  driving_ = false;
  erase_step_ = EraseStep::kNone;
  latch_kind_ = Latch::kProgram;
}

void Pic16IcspChip::FallingEdge(bool data) {
  switch (phase_) {
    case Phase::kCommand:
      shift_ |= (data ? 1u : 0u) << bits_;
      if (++bits_ == 6) {
        const int command = static_cast<int>(shift_ & 0x3F);
        bits_ = 0;
        shift_ = 0;
        Execute(command);
      }
      break;
    case Phase::kLoad:
      shift_ |= (data ? 1u : 0u) << bits_;
      if (++bits_ == 16) {
        const auto word = static_cast<std::uint16_t>((shift_ >> 1) & kWordMask);
        bits_ = 0;
        shift_ = 0;
        phase_ = Phase::kCommand;
        FinishLoad(word);
      }
      break;
    case Phase::kRead:
      if (++bits_ == 16) {
        bits_ = 0;
        driving_ = false;
        phase_ = Phase::kCommand;
      }
      break;
    case Phase::kOff:
      break;
  }
}

void Pic16IcspChip::RisingEdge() {
  if (phase_ != Phase::kRead) return;
  // Clock bits_ + 1 of the read frame starts: the start and stop clocks leave PGD to the host.
  if (bits_ >= 1 && bits_ <= 14) {
    driving_ = true;
    drive_level_ = (read_value_ >> (bits_ - 1)) & 1;
  } else {
    driving_ = false;
  }
}

void Pic16IcspChip::Execute(int command) {
  if (command_log_.size() < kCommandLogLimit) command_log_.push_back(command);
  if (std::chrono::steady_clock::now() < busy_until_) {
    // A programming cycle is still running: the chip keeps step with the frames but carries nothing out,
    // and leaves the data line alone in a read.
    ignoring_ = true;
    erase_step_ = EraseStep::kNone;
    if (command == 0 || command == 2 || (command == 3 && !eeprom_.empty())) {
      command_ = command;
      phase_ = Phase::kLoad;
    } else if (command == 4 || (command == 5 && !eeprom_.empty())) {
      read_value_ = kWordMask;
      phase_ = Phase::kRead;
    }
    return;
  }
  ignoring_ = false;
  const bool erase_pair_known = !part_.programming_only;
  switch (command) {
    case 1:
      erase_step_ = erase_pair_known ? EraseStep::kSetup1 : EraseStep::kNone;
      return;
    case 7:
      erase_step_ =
          erase_pair_known && erase_step_ == EraseStep::kSetup1 ? EraseStep::kSetup2 : EraseStep::kNone;
      return;
    case 9:
      erase_step_ = EraseStep::kBulkProgram;
      return;
    case 11:
      erase_step_ = eeprom_.empty() ? EraseStep::kNone : EraseStep::kBulkData;
      return;
    case 8:
      BeginProgramming();
      erase_step_ = EraseStep::kNone;
      return;
    default:
      erase_step_ = EraseStep::kNone;
      break;
  }
  switch (command) {
    case 0:
    case 2:
      command_ = command;
      phase_ = Phase::kLoad;
      break;
    case 3:
      if (eeprom_.empty()) break;  // no data memory: not a command of this part
      command_ = command;
      phase_ = Phase::kLoad;
      break;
    case 4:
      read_value_ = ReadProgramSpace();
      phase_ = Phase::kRead;
      break;
    case 5:
      if (eeprom_.empty()) break;
      read_value_ = DataProtected() ? 0 : eeprom_[pc_ % eeprom_.size()];
      phase_ = Phase::kRead;
      break;
    case 6:
      if (pc_ >= kConfigSpace) {
        pc_ = pc_ == kWordMask ? kConfigSpace : static_cast<std::uint16_t>(pc_ + 1);
      } else {
        pc_ = static_cast<std::uint16_t>((pc_ + 1) % kConfigSpace);
      }
      break;
    default:
      break;  // 14 (End Programming) and unknown commands change nothing here
  }
}

void Pic16IcspChip::FinishLoad(std::uint16_t word) {
  if (ignoring_) return;
  if (command_ == 0) {
    pc_ = kConfigSpace;
    latch_ = word;
    latch_kind_ = Latch::kProgram;
  } else if (command_ == 2) {
    latch_ = word;
    latch_kind_ = Latch::kProgram;
  } else {
    latch_ = word & 0xFF;
    latch_kind_ = Latch::kData;
  }
}

void Pic16IcspChip::SetSlowCycles(int factor) {
  std::lock_guard lock(mutex_);
  cycle_factor_ = factor < 1 ? 1 : factor;
}

void Pic16IcspChip::BeginProgramming() {
  const bool erasing = erase_step_ == EraseStep::kSetup2 || erase_step_ == EraseStep::kBulkProgram ||
                       erase_step_ == EraseStep::kBulkData;
  const auto cycle = erasing ? kEraseTime : part_.programming_only ? kProgramOnlyTime : kEraseProgramTime;
  busy_until_ = std::chrono::steady_clock::now() + cycle * cycle_factor_;
  switch (erase_step_) {
    case EraseStep::kSetup2:
      std::fill(code_.begin(), code_.end(), kWordMask);
      std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
      ids_.fill(kWordMask);
      config_ = kWordMask;
      return;
    case EraseStep::kBulkProgram:
      std::fill(code_.begin(), code_.end(), kWordMask);
      // The PIC16F7x erase also clears the configuration word (it is the only way out of code
      // protection); the others do so when the address counter is in configuration space.
      if (part_.programming_only || pc_ >= kConfigSpace) {
        ids_.fill(kWordMask);
        config_ = kWordMask;
      }
      return;
    case EraseStep::kBulkData:
      std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
      return;
    case EraseStep::kSetup1:
    case EraseStep::kNone:
      break;
  }
  if (latch_kind_ == Latch::kData) {
    if (!eeprom_.empty() && !DataProtected()) eeprom_[pc_ % eeprom_.size()] = latch_ & 0xFF;
    return;
  }
  const std::uint16_t value = latch_ & kWordMask;
  auto program = [&](std::uint16_t old) {
    return part_.programming_only ? static_cast<std::uint16_t>(old & value) : value;
  };
  if (pc_ < kConfigSpace) {
    if (CodeProtected() || code_.empty()) return;
    std::uint16_t& word = code_[pc_ % code_.size()];
    word = program(word);
  } else if (pc_ < kConfigSpace + 4) {
    std::uint16_t& id = ids_[pc_ - kConfigSpace];
    id = program(id);
  } else if (pc_ == kConfigWordAddress) {
    const std::uint16_t protect = part_.code_protect_bits | part_.data_protect_bits;
    const std::uint16_t written = program(config_);
    config_ = static_cast<std::uint16_t>(((written & ~protect) | (value & config_ & protect)) & kWordMask);
  }
}

std::uint16_t Pic16IcspChip::ConfigRead() const {
  return static_cast<std::uint16_t>((config_ | ~part_.config_implemented) & kWordMask);
}

bool Pic16IcspChip::CodeProtected() const {
  return (ConfigRead() & part_.code_protect_bits) != part_.code_protect_bits;
}

bool Pic16IcspChip::DataProtected() const {
  return (ConfigRead() & part_.data_protect_bits) != part_.data_protect_bits;
}

std::uint16_t Pic16IcspChip::ReadProgramSpace() const {
  if (pc_ < kConfigSpace) return CodeProtected() || code_.empty() ? 0 : code_[pc_ % code_.size()];
  if (pc_ < kConfigSpace + 4) return ids_[pc_ - kConfigSpace];
  if (pc_ == kDeviceIdAddress) return part_.device_id;
  if (pc_ == kConfigWordAddress) return ConfigRead();
  return kWordMask;
}

void Pic16IcspChip::SetAbsent(bool absent) {
  std::lock_guard lock(mutex_);
  absent_ = absent;
}

std::uint16_t Pic16IcspChip::CodeWord(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  return code_.at(static_cast<std::size_t>(address));
}

void Pic16IcspChip::SetCodeWord(std::int32_t address, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  code_.at(static_cast<std::size_t>(address)) = value & kWordMask;
}

std::uint8_t Pic16IcspChip::DataByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::uint8_t>(eeprom_.at(static_cast<std::size_t>(address)));
}

void Pic16IcspChip::SetDataByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  eeprom_.at(static_cast<std::size_t>(address)) = value;
}

std::uint16_t Pic16IcspChip::IdWord(int index) const {
  std::lock_guard lock(mutex_);
  return ids_.at(static_cast<std::size_t>(index));
}

void Pic16IcspChip::SetIdWord(int index, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  ids_.at(static_cast<std::size_t>(index)) = value & kWordMask;
}

std::uint16_t Pic16IcspChip::ConfigWord() const {
  std::lock_guard lock(mutex_);
  return ConfigRead();
}

void Pic16IcspChip::SetConfigWord(std::uint16_t value) {
  std::lock_guard lock(mutex_);
  config_ = value & kWordMask;
}

std::int32_t Pic16IcspChip::CodeWords() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(code_.size());
}

std::int32_t Pic16IcspChip::EepromBytes() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(eeprom_.size());
}

bool Pic16IcspChip::InProgrammingMode() const {
  std::lock_guard lock(mutex_);
  return phase_ != Phase::kOff;
}

std::uint16_t Pic16IcspChip::AddressCounter() const {
  std::lock_guard lock(mutex_);
  return pc_;
}

std::vector<int> Pic16IcspChip::CommandLog() const {
  std::lock_guard lock(mutex_);
  return command_log_;
}

void Pic16IcspChip::ClearCommandLog() {
  std::lock_guard lock(mutex_);
  command_log_.clear();
}

void Pic16IcspChip::SaveState(const std::filesystem::path& file) const {
  ChipState state;
  {
    std::lock_guard lock(mutex_);
    state.part = std::string(part_.name);
    state.arrays["code"] = code_;
    state.arrays["eeprom"] = eeprom_;
    state.arrays["id"] = {ids_.begin(), ids_.end()};
    state.arrays["config"] = {config_};
  }
  WriteChipStateFile(file, state);
}

void Pic16IcspChip::LoadState(const std::filesystem::path& file) {
  const std::optional<ChipState> state = ReadChipStateFileFor(file, part_.name);
  if (!state) return;
  std::lock_guard lock(mutex_);
  std::vector<std::uint16_t> code(code_.size()), eeprom(eeprom_.size()), ids(4), config(1);
  TakeChipArray(*state, "code", code);
  TakeChipArray(*state, "eeprom", eeprom);
  TakeChipArray(*state, "id", ids);
  TakeChipArray(*state, "config", config);
  for (auto& word : code) word &= kWordMask;
  for (auto& byte : eeprom) byte &= 0xFF;
  code_ = std::move(code);
  eeprom_ = std::move(eeprom);
  for (std::size_t i = 0; i < 4; ++i) ids_[i] = ids[i] & kWordMask;
  config_ = config[0] & kWordMask;
}

}  // namespace zembrix
