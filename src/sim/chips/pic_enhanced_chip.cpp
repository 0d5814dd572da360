// The enhanced mid-range PIC model: key entry, the command table, the address counter, the write latches
// and the memories.
#include "sim/chips/pic_enhanced_chip.h"

#include <algorithm>

#include "link/serial_device.h"
#include "sim/chips/chip_state_file.h"

namespace zembrix {

namespace {

constexpr std::uint32_t kKey = 0x4D434850;  // "MCHP"
constexpr std::uint16_t kConfigSpace = 0x8000;
constexpr std::uint16_t kRevisionAddress = 0x8005;
constexpr std::uint16_t kDeviceIdAddress = 0x8006;
constexpr std::uint16_t kConfigWordAddress = 0x8007;
constexpr std::uint16_t kWordMask = 0x3FFF;
constexpr std::size_t kCommandLogLimit = 1'000'000;
// The shortest externally timed programming cycle.
constexpr std::int32_t kExternalMinimumUs = 1000;

constexpr int kLoadConfiguration = 0x00;
constexpr int kLoadProgram = 0x02;
constexpr int kLoadData = 0x03;
constexpr int kReadProgram = 0x04;
constexpr int kReadData = 0x05;
constexpr int kIncrement = 0x06;
constexpr int kBeginInternal = 0x08;
constexpr int kBulkEraseProgram = 0x09;
constexpr int kEndExternal = 0x0A;
constexpr int kBulkEraseData = 0x0B;
constexpr int kRowEraseProgram = 0x11;
constexpr int kResetAddress = 0x16;
constexpr int kBeginExternal = 0x18;

bool InConfigSpace(std::uint16_t pc) {
  return (pc & kConfigSpace) != 0;
}

}  // namespace

PicEnhancedChip::PicEnhancedChip(const PicEnhancedPart& part, std::int32_t code_words,
                                 std::int32_t eeprom_bytes)
    : part_(part),
      code_(static_cast<std::size_t>(code_words > 0 ? code_words : part.code_words), kWordMask),
      eeprom_(static_cast<std::size_t>(eeprom_bytes >= 0 ? eeprom_bytes : part.eeprom_bytes), 0xFF),
      latches_(static_cast<std::size_t>(part.latch_words), kWordMask) {}

void PicEnhancedChip::OutputLinesChanged(const HostOutputLines& lines) {
  std::lock_guard lock(mutex_);
  Settle();
  const HostOutputLines previous = lines_;
  lines_ = lines;
  if (lines.brk != previous.brk) {
    // MCLR: falling starts the wait for the key; rising leaves programming mode, and a cycle that has not
    // run its time leaves its memory as it was.
    cycle_.reset();
    frames_.Reset();
    key_bits_ = 0;
    key_shift_ = 0;
    phase_ = lines.brk ? Phase::kKey : Phase::kOff;
    mclr_low_at_ = Now();
    return;
  }
  if (phase_ == Phase::kOff || phase_ == Phase::kDeaf) return;
  if (lines.rts && !previous.rts) frames_.RisingEdge();
  if (!lines.rts && previous.rts) FallingEdge(HostLevel() && !frames_.PullsLow());
}

std::uint32_t PicEnhancedChip::ModemStatus() const {
  std::lock_guard lock(mutex_);
  const bool chip_pulls_low = frames_.PullsLow();
  return HostLevel() && !chip_pulls_low ? kModemCts : 0;
}

void PicEnhancedChip::KeyBit(bool data) {
  // The pattern detector starts only once MCLR has been low for the hold time: an earlier clock is a lost
  // bit, and the key can no longer match.
  if (Now() - mclr_low_at_ < std::chrono::microseconds(part_.entry_hold_us) ||
      (ConfigRead(1) & kPicEnhancedLvp) == 0) {
    phase_ = Phase::kDeaf;
    return;
  }
  if (key_bits_ < 32) {
    key_shift_ |= (data ? 1u : 0u) << key_bits_;
    ++key_bits_;
    if (key_bits_ == 32 && key_shift_ != kKey) phase_ = Phase::kDeaf;
    return;
  }
  // The clock after the key.
  phase_ = Phase::kFrames;
  frames_.Reset();
  pc_ = 0;
  data_loaded_ = false;
  std::fill(latches_.begin(), latches_.end(), kWordMask);
}

void PicEnhancedChip::FallingEdge(bool data) {
  if (phase_ == Phase::kKey) return KeyBit(data);
  if (phase_ != Phase::kFrames) return;
  const IcspFrames::Taken taken = frames_.FallingEdge(data);
  if (taken.kind == IcspFrames::Taken::Kind::kCommand) Execute(taken.value);
  if (taken.kind == IcspFrames::Taken::Kind::kWord) FinishLoad(taken.value);
}

void PicEnhancedChip::Settle() {
  if (!cycle_ || cycle_->externally_timed) return;
  if (Now() < cycle_->ends) return;
  const std::function<void()> result = std::move(cycle_->result);
  cycle_.reset();
  result();
}

void PicEnhancedChip::StartCycle(std::int32_t us, std::function<void()> result, bool externally_timed) {
  cycle_ = Cycle{std::move(result), Now() + std::chrono::microseconds(us), externally_timed};
}

void PicEnhancedChip::Execute(int command) {
  if (command_log_.size() < kCommandLogLimit) command_log_.push_back(command);
  const bool data_command = command == kLoadData || command == kReadData || command == kBulkEraseData;
  if (data_command && !HasEeprom()) return;  // not in this part's table
  if (cycle_) {
    // A cycle is running: the chip keeps step with the frames but carries nothing out, and leaves the data
    // line alone in a read. Only End Externally Timed Programming ends an externally timed cycle.
    ignoring_ = true;
    if (command == kLoadConfiguration || command == kLoadProgram || command == kLoadData) {
      frames_.ExpectWord();
    } else if (command == kReadProgram || command == kReadData) {
      frames_.ExpectRead(0);
    } else if (command == kEndExternal && cycle_->externally_timed) {
      const bool done = Now() >= cycle_->ends;
      const std::function<void()> result = std::move(cycle_->result);
      cycle_.reset();
      if (done) result();
    }
    return;
  }
  ignoring_ = false;
  switch (command) {
    case kLoadConfiguration:
    case kLoadProgram:
    case kLoadData:
      command_ = command;
      frames_.ExpectWord();
      break;
    case kReadProgram:
      frames_.ExpectRead(ReadProgramSpace());
      break;
    case kReadData:
      frames_.ExpectRead(DataProtected() ? 0 : eeprom_[pc_ % eeprom_.size()]);
      break;
    case kIncrement:
      pc_ = static_cast<std::uint16_t>((pc_ & kConfigSpace) | ((pc_ + 1) & 0x7FFF));
      break;
    case kResetAddress:
      pc_ = 0;
      break;
    case kBeginInternal: {
      const std::int32_t us = data_loaded_         ? part_.eeprom_us
                              : InConfigSpace(pc_) ? part_.config_us
                                                   : part_.program_us;
      StartCycle(us, ProgramResult());
      break;
    }
    case kBeginExternal:
      // Program memory only: configuration space and data memory are always internally timed.
      if (!data_loaded_ && !InConfigSpace(pc_)) StartCycle(kExternalMinimumUs, ProgramResult(), true);
      break;
    case kBulkEraseProgram:
      StartCycle(part_.bulk_erase_us, BulkEraseResult());
      break;
    case kBulkEraseData:
      StartCycle(part_.bulk_erase_us, [this] {
        if (!DataProtected()) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
      });
      break;
    case kRowEraseProgram:
      StartCycle(part_.row_erase_us, RowEraseResult());
      break;
    default:
      break;  // not in the table, or End Externally Timed with no cycle to end
  }
}

void PicEnhancedChip::FinishLoad(std::uint16_t word) {
  if (ignoring_) return;
  if (command_ == kLoadConfiguration) pc_ = kConfigSpace;
  data_loaded_ = command_ == kLoadData;
  if (data_loaded_) {
    data_latch_ = word & 0xFF;
    return;
  }
  latches_[pc_ % latches_.size()] = word;
}

std::function<void()> PicEnhancedChip::ProgramResult() {
  // What the cycle writes is taken when it begins; the latches are empty afterwards.
  const std::uint16_t pc = pc_;
  if (data_loaded_) {
    const std::uint16_t value = data_latch_;
    return [this, pc, value] {
      if (!DataProtected()) eeprom_[pc % eeprom_.size()] = value;
    };
  }
  const std::vector<std::uint16_t> row = latches_;
  std::fill(latches_.begin(), latches_.end(), kWordMask);
  if (InConfigSpace(pc)) {
    const std::uint16_t value = row[pc % row.size()];
    return [this, pc, value] {
      if (pc < kConfigSpace + 4) {
        ids_[pc - kConfigSpace] &= value;
      } else if (pc == kConfigWordAddress || pc == kConfigWordAddress + 1) {
        config_[pc - kConfigWordAddress] &= value;
      }
    };
  }
  const std::size_t first = pc - pc % row.size();
  return [this, first, row] {
    if (CodeProtected()) return;
    for (std::size_t i = 0; i < row.size(); ++i)
      if (first + i < code_.size()) code_[first + i] &= row[i];
  };
}

std::function<void()> PicEnhancedChip::BulkEraseResult() {
  const bool config_space = InConfigSpace(pc_);
  return [this, config_space] {
    if (!config_space) {
      if (!CodeProtected()) std::fill(code_.begin(), code_.end(), kWordMask);
      return;
    }
    const bool data_was_protected = DataProtected();
    std::fill(code_.begin(), code_.end(), kWordMask);
    ids_.fill(kWordMask);
    config_.fill(kWordMask);
    if (data_was_protected) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
  };
}

std::function<void()> PicEnhancedChip::RowEraseResult() {
  const std::uint16_t pc = pc_;
  return [this, pc] {
    if (InConfigSpace(pc) || CodeProtected()) return;
    const auto row = static_cast<std::size_t>(part_.erase_row_words);
    const std::size_t first = pc - pc % row;
    for (std::size_t i = first; i < first + row && i < code_.size(); ++i) code_[i] = kWordMask;
  };
}

std::uint16_t PicEnhancedChip::ConfigRead(int index) const {
  const std::uint16_t implemented = part_.config_implemented[static_cast<std::size_t>(index)];
  return static_cast<std::uint16_t>((config_[static_cast<std::size_t>(index)] | ~implemented) & kWordMask);
}

std::uint16_t PicEnhancedChip::ReadProgramSpace() const {
  if (!InConfigSpace(pc_)) return CodeProtected() || pc_ >= code_.size() ? 0 : code_[pc_];
  if (pc_ < kConfigSpace + 4) return ids_[pc_ - kConfigSpace];
  const bool own_word = part_.revision_place == PicRevisionPlace::kRevisionWord;
  if (pc_ == kRevisionAddress) return own_word ? part_.revision : 0;
  if (pc_ == kDeviceIdAddress) return own_word ? part_.device_id : part_.device_id | part_.revision;
  if (pc_ == kConfigWordAddress || pc_ == kConfigWordAddress + 1) return ConfigRead(pc_ - kConfigWordAddress);
  return 0;
}

std::uint16_t PicEnhancedChip::CodeWord(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return code_.at(static_cast<std::size_t>(address));
}

void PicEnhancedChip::SetCodeWord(std::int32_t address, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  code_.at(static_cast<std::size_t>(address)) = value & kWordMask;
}

std::uint8_t PicEnhancedChip::DataByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return static_cast<std::uint8_t>(eeprom_.at(static_cast<std::size_t>(address)));
}

void PicEnhancedChip::SetDataByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  eeprom_.at(static_cast<std::size_t>(address)) = value;
}

std::uint16_t PicEnhancedChip::IdWord(int index) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return ids_.at(static_cast<std::size_t>(index));
}

std::uint16_t PicEnhancedChip::ConfigWord(int index) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return ConfigRead(index);
}

void PicEnhancedChip::SetConfigWord(int index, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  config_.at(static_cast<std::size_t>(index)) = value & kWordMask;
}

bool PicEnhancedChip::InProgrammingMode() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::kFrames;
}

std::uint16_t PicEnhancedChip::AddressCounter() const {
  std::lock_guard lock(mutex_);
  return pc_;
}

std::vector<int> PicEnhancedChip::CommandLog() const {
  std::lock_guard lock(mutex_);
  return command_log_;
}

void PicEnhancedChip::ClearCommandLog() {
  std::lock_guard lock(mutex_);
  command_log_.clear();
}

void PicEnhancedChip::SaveState(const std::filesystem::path& file) const {
  ChipState state;
  {
    std::lock_guard lock(mutex_);
    SettleForReading();
    state.part = std::string(part_.name);
    state.arrays["code"] = code_;
    state.arrays["eeprom"] = eeprom_;
    state.arrays["id"] = {ids_.begin(), ids_.end()};
    state.arrays["config"] = {config_.begin(), config_.end()};
  }
  WriteChipStateFile(file, state);
}

void PicEnhancedChip::LoadState(const std::filesystem::path& file) {
  const std::optional<ChipState> state = ReadChipStateFileFor(file, part_.name);
  if (!state) return;
  std::lock_guard lock(mutex_);
  SettleForReading();
  std::vector<std::uint16_t> code(code_.size()), eeprom(eeprom_.size()), ids(4), config(2);
  TakeChipArray(*state, "code", code);
  TakeChipArray(*state, "eeprom", eeprom);
  TakeChipArray(*state, "id", ids);
  TakeChipArray(*state, "config", config);
  for (auto& word : code) word &= kWordMask;
  for (auto& byte : eeprom) byte &= 0xFF;
  code_ = std::move(code);
  eeprom_ = std::move(eeprom);
  for (std::size_t i = 0; i < 4; ++i) ids_[i] = ids[i] & kWordMask;
  for (std::size_t i = 0; i < 2; ++i) config_[i] = config[i] & kWordMask;
}

}  // namespace zembrix
