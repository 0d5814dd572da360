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

// The commands by number.
constexpr int kLoadConfiguration = 0;
constexpr int kEraseSetup1 = 1;
constexpr int kLoadProgram = 2;
constexpr int kLoadData = 3;
constexpr int kReadProgram = 4;
constexpr int kReadData = 5;
constexpr int kIncrement = 6;
constexpr int kEraseSetup2 = 7;
constexpr int kBeginEraseProgramming = 8;
constexpr int kBulkEraseProgram = 9;
constexpr int kBulkEraseData = 11;
constexpr int kEndProgramming7x = 14;
constexpr int kEndProgramming87xA = 23;
constexpr int kBeginProgrammingOnly = 24;
constexpr int kChipErase = 31;

}  // namespace

Pic16IcspChip::Pic16IcspChip(const PicPart& part, std::int32_t code_words, std::int32_t eeprom_bytes)
    : part_(part),
      code_(static_cast<std::size_t>(code_words > 0 ? code_words : part.code_words), kWordMask),
      eeprom_(static_cast<std::size_t>(eeprom_bytes >= 0 ? eeprom_bytes : part.eeprom_bytes), 0xFF),
      latches_(static_cast<std::size_t>(part.latch_words > 1 ? part.latch_words : 1), kWordMask) {
  // A new chip holds its factory calibration.
  if (part.calibration_word >= 0 && static_cast<std::size_t>(part.calibration_word) < code_.size())
    code_[static_cast<std::size_t>(part.calibration_word)] = part.factory_calibration_word;
  config_ = static_cast<std::uint16_t>((config_ & ~part.calibration_bits) | part.factory_bits);
}

void Pic16IcspChip::OutputLinesChanged(const HostOutputLines& lines) {
  std::lock_guard lock(mutex_);
  Settle();
  const HostOutputLines previous = lines_;
  lines_ = lines;
  if (lines.brk != previous.brk) {
    // Vpp: rising with PGC low enters programming mode at address 0; falling leaves it, and a cycle that
    // has not run its time leaves its memory as it was.
    cycle_.reset();
    if (lines.brk && !lines.rts) {
      EnterProgramming();
    } else {
      phase_ = Phase::kOff;
      frames_.Reset();
    }
    return;
  }
  if (phase_ == Phase::kOff) return;
  if (lines.rts && !previous.rts) frames_.RisingEdge();
  if (!lines.rts && previous.rts) FallingEdge(HostLevel() && !frames_.PullsLow());
}

std::uint32_t Pic16IcspChip::ModemStatus() const {
  std::lock_guard lock(mutex_);
  const bool chip_pulls_low = frames_.PullsLow() && !absent_;
  return HostLevel() && !chip_pulls_low ? kModemCts : 0;
}

void Pic16IcspChip::EnterProgramming() {
  phase_ = Phase::kFrames;
  frames_.Reset();
  pc_ = 0;
  erase_step_ = EraseStep::kNone;
  data_loaded_ = false;
  std::fill(latches_.begin(), latches_.end(), kWordMask);
}

void Pic16IcspChip::FallingEdge(bool data) {
  const IcspFrames::Taken taken = frames_.FallingEdge(data);
  if (taken.kind == IcspFrames::Taken::Kind::kCommand) Execute(taken.value);
  if (taken.kind == IcspFrames::Taken::Kind::kWord) FinishLoad(taken.value);
}

bool Pic16IcspChip::Knows(int command) const {
  const bool eeprom = !eeprom_.empty();
  switch (command) {
    case kLoadConfiguration:
    case kLoadProgram:
    case kReadProgram:
    case kIncrement:
    case kBeginEraseProgramming:
    case kBulkEraseProgram:
      return true;
    case kLoadData:
    case kReadData:
    case kBulkEraseData:
      return eeprom;
    case kEraseSetup1:
    case kEraseSetup2:
      return part_.commands == PicCommandSet::k16F84A;
    case kBeginProgrammingOnly:
      return part_.commands != PicCommandSet::k16F7x && part_.commands != PicCommandSet::k12F6xx;
    case kEndProgramming7x:
      return part_.commands == PicCommandSet::k16F7x;
    case kEndProgramming87xA:
    case kChipErase:
      return part_.commands == PicCommandSet::k16F87xA;
    default:
      return false;
  }
}

bool Pic16IcspChip::Busy() const {
  return cycle_.has_value();
}

void Pic16IcspChip::Settle() {
  if (!cycle_ || cycle_->needs_end) return;
  if (Now() < cycle_->ends) return;
  const std::function<void()> result = std::move(cycle_->result);
  cycle_.reset();
  result();
}

void Pic16IcspChip::StartCycle(std::int32_t us, std::function<void()> result, bool needs_end) {
  cycle_ = Cycle{std::move(result), Now() + std::chrono::microseconds(us) * cycle_factor_, needs_end};
}

void Pic16IcspChip::ExecuteWhileBusy(int command) {
  // A cycle is still running: the chip keeps step with the frames but carries nothing out, and leaves the
  // data line alone in a read. Only End Programming ends a programming-only cycle.
  ignoring_ = true;
  if (command == kLoadConfiguration || command == kLoadProgram ||
      (command == kLoadData && Knows(kLoadData))) {
    frames_.ExpectWord();
  } else if (command == kReadProgram || (command == kReadData && Knows(kReadData))) {
    frames_.ExpectRead(kWordMask);
  } else if (cycle_->needs_end && Knows(command) &&
             (command == kEndProgramming7x || command == kEndProgramming87xA)) {
    EndProgramming();
  }
}

void Pic16IcspChip::EndProgramming() {
  // Ended before its time the programming is cut short: the cells keep what they held.
  const bool done = Now() >= cycle_->ends;
  const std::function<void()> result = std::move(cycle_->result);
  cycle_.reset();
  if (done) result();
}

void Pic16IcspChip::Execute(int command) {
  if (command_log_.size() < kCommandLogLimit) command_log_.push_back(command);
  if (Busy()) {
    ExecuteWhileBusy(command);
    erase_step_ = EraseStep::kNone;
    return;
  }
  ignoring_ = false;
  if (!Knows(command)) {
    erase_step_ = EraseStep::kNone;
    return;  // not in this part's table
  }
  const EraseStep step = erase_step_;
  erase_step_ = EraseStep::kNone;
  switch (command) {
    case kEraseSetup1:
      erase_step_ = EraseStep::kSetup1;
      break;
    case kEraseSetup2:
      erase_step_ = step == EraseStep::kSetup1 ? EraseStep::kSetup2 : EraseStep::kNone;
      break;
    case kBulkEraseProgram:
    case kBulkEraseData: {
      const EraseStep bulk = command == kBulkEraseProgram ? EraseStep::kBulkProgram : EraseStep::kBulkData;
      // The 16F84A waits for the 8 that carries the erase out; the others erase at once.
      if (part_.commands == PicCommandSet::k16F84A)
        erase_step_ = bulk;
      else
        StartCycle(part_.erase_us, EraseResult(bulk));
      break;
    }
    case kChipErase:
      StartCycle(part_.erase_us, [this] {
        EraseCode();
        std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
        EraseConfiguration();
      });
      break;
    case kBeginEraseProgramming:
      if (step == EraseStep::kSetup2 || step == EraseStep::kBulkProgram || step == EraseStep::kBulkData)
        StartCycle(part_.erase_us, EraseResult(step));
      else if (part_.commands == PicCommandSet::k16F7x)
        BeginProgrammingOnly();  // the only programming this part has
      else
        BeginEraseProgramming();
      break;
    case kBeginProgrammingOnly:
      BeginProgrammingOnly();
      break;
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
      if (pc_ >= kConfigSpace) {
        pc_ = pc_ == kWordMask ? kConfigSpace : static_cast<std::uint16_t>(pc_ + 1);
      } else {
        pc_ = static_cast<std::uint16_t>((pc_ + 1) % kConfigSpace);
      }
      break;
    default:
      break;  // an End Programming with no cycle to end
  }
}

void Pic16IcspChip::FinishLoad(std::uint16_t word) {
  if (ignoring_) return;
  if (command_ == kLoadConfiguration) pc_ = kConfigSpace;
  if (command_ == kLoadData) {
    data_latch_ = word & 0xFF;
    data_loaded_ = true;
    return;
  }
  data_loaded_ = false;
  if (pc_ >= kConfigSpace)
    config_latch_ = word;
  else
    latches_[pc_ % latches_.size()] = word;
}

void Pic16IcspChip::SetSlowCycles(int factor) {
  std::lock_guard lock(mutex_);
  cycle_factor_ = factor < 1 ? 1 : factor;
}

void Pic16IcspChip::EraseCode() {
  std::fill(code_.begin(), code_.end(), kWordMask);
}

void Pic16IcspChip::EraseConfiguration() {
  ids_.fill(kWordMask);
  config_ = kWordMask;
}

std::function<void()> Pic16IcspChip::EraseResult(EraseStep step) {
  const bool in_config_space = pc_ >= kConfigSpace;
  switch (step) {
    case EraseStep::kSetup2:
      // The code-protect erase clears everything, protected or not.
      return [this] {
        EraseCode();
        std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
        EraseConfiguration();
      };
    case EraseStep::kBulkProgram:
      return [this, in_config_space] {
        // With the address in configuration space the ID locations and the configuration word go too
        // (the only way out of code protection); the PIC16F7x erase always clears them.
        if (in_config_space || part_.commands == PicCommandSet::k16F7x) {
          EraseCode();
          EraseConfiguration();
        } else if (!CodeProtected()) {
          EraseCode();
        }
      };
    case EraseStep::kBulkData:
      return [this] {
        if (!DataProtected()) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
      };
    case EraseStep::kSetup1:
    case EraseStep::kNone:
      break;
  }
  return [] {};
}

std::function<void()> Pic16IcspChip::ProgramResult(bool erase_first) {
  // The latches are taken when the cycle begins; the row (or word) the address counter is in is written.
  const std::uint16_t pc = pc_;
  if (data_loaded_) {
    const std::uint16_t value = data_latch_;
    return [this, pc, value] {
      if (!eeprom_.empty() && !DataProtected()) eeprom_[pc % eeprom_.size()] = value & 0xFF;
    };
  }
  auto program = [erase_first](std::uint16_t old, std::uint16_t value) {
    return erase_first ? value : static_cast<std::uint16_t>(old & value);
  };
  if (pc >= kConfigSpace) {
    const std::uint16_t value = config_latch_ & kWordMask;
    return [this, pc, value, program] {
      if (pc < kConfigSpace + 4) {
        ids_[pc - kConfigSpace] = program(ids_[pc - kConfigSpace], value);
      } else if (pc == kConfigWordAddress) {
        const std::uint16_t protect = part_.code_protect_bits | part_.data_protect_bits;
        const std::uint16_t written = program(config_, value);
        config_ =
            static_cast<std::uint16_t>(((written & ~protect) | (value & config_ & protect)) & kWordMask);
      }
    };
  }
  const std::vector<std::uint16_t> row = latches_;
  // A programming cycle empties the latches: the next row starts from erased words.
  std::fill(latches_.begin(), latches_.end(), kWordMask);
  const auto first = static_cast<std::size_t>(pc - pc % row.size());
  return [this, first, row, program] {
    if (CodeProtected() || code_.empty()) return;
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::uint16_t& word = code_[(first + i) % code_.size()];
      word = program(word, row[i]);
    }
  };
}

void Pic16IcspChip::BeginEraseProgramming() {
  StartCycle(part_.erase_program_us, ProgramResult(true));
}

void Pic16IcspChip::BeginProgrammingOnly() {
  // The 16F87xA and 16F7x program until End Programming; the 16F84A and 16F62xA time the cycle themselves.
  const bool needs_end = part_.commands == PicCommandSet::k16F87xA || part_.commands == PicCommandSet::k16F7x;
  StartCycle(part_.program_only_us, ProgramResult(false), needs_end);
}

std::uint16_t Pic16IcspChip::ConfigRead() const {
  const auto unimplemented = static_cast<std::uint16_t>(~part_.config_implemented);
  return static_cast<std::uint16_t>(
      ((config_ & part_.config_implemented) | (unimplemented & ~part_.config_reads_zero)) & kWordMask);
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
  SettleForReading();
  absent_ = absent;
}

std::uint16_t Pic16IcspChip::CodeWord(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return code_.at(static_cast<std::size_t>(address));
}

void Pic16IcspChip::SetCodeWord(std::int32_t address, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  code_.at(static_cast<std::size_t>(address)) = value & kWordMask;
}

std::uint8_t Pic16IcspChip::DataByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return static_cast<std::uint8_t>(eeprom_.at(static_cast<std::size_t>(address)));
}

void Pic16IcspChip::SetDataByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  eeprom_.at(static_cast<std::size_t>(address)) = value;
}

std::uint16_t Pic16IcspChip::IdWord(int index) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return ids_.at(static_cast<std::size_t>(index));
}

void Pic16IcspChip::SetIdWord(int index, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  ids_.at(static_cast<std::size_t>(index)) = value & kWordMask;
}

std::uint16_t Pic16IcspChip::ConfigWord() const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return ConfigRead();
}

void Pic16IcspChip::SetConfigWord(std::uint16_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  config_ = value & kWordMask;
}

std::int32_t Pic16IcspChip::CodeWords() const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return static_cast<std::int32_t>(code_.size());
}

std::int32_t Pic16IcspChip::EepromBytes() const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return static_cast<std::int32_t>(eeprom_.size());
}

bool Pic16IcspChip::InProgrammingMode() const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return phase_ != Phase::kOff;
}

std::uint16_t Pic16IcspChip::AddressCounter() const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return pc_;
}

std::vector<int> Pic16IcspChip::CommandLog() const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return command_log_;
}

void Pic16IcspChip::ClearCommandLog() {
  std::lock_guard lock(mutex_);
  SettleForReading();
  command_log_.clear();
}

void Pic16IcspChip::SaveState(const std::filesystem::path& file) const {
  ChipState state;
  {
    std::lock_guard lock(mutex_);
    SettleForReading();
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
  SettleForReading();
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
