// The PIC18F K-series ICSP model: key entry, the 4-bit command table, the core instructions programming
// uses, the write buffer, the bulk erase and the self-timed cycles.
#include "sim/chips/pic18_icsp_chip.h"

#include <algorithm>
#include <bit>

#include "link/serial_device.h"
#include "sim/chips/chip_state_file.h"

namespace zembrix {

namespace {

constexpr std::uint32_t kKey = 0x4D434850;
constexpr std::uint32_t kIdAddress = 0x200000;
constexpr std::uint32_t kConfigAddress = 0x300000;
constexpr std::uint32_t kEraseControl = 0x3C0004;
constexpr std::uint32_t kDeviceIdAddress = 0x3FFFFE;
constexpr std::uint32_t kAddressMask = 0x3FFFFF;
constexpr int kConfig4L = 6;
constexpr std::uint8_t kLvpBit = 0x04;
constexpr int kConfig5L = 8;
constexpr int kConfig5H = 9;
constexpr std::uint32_t kBootBlockEnd = 0x800;

// Registers, by their access-bank address.
constexpr std::uint8_t kTblptrU = 0xF8, kTblptrH = 0xF7, kTblptrL = 0xF6, kTablat = 0xF5;
constexpr std::uint8_t kEecon1 = 0xA6, kEedata = 0xA8, kEeadr = 0xA9, kEeadrH = 0xAA;
// EECON1 bits.
constexpr std::uint8_t kEepgd = 0x80, kCfgs = 0x40, kWren = 0x04, kWr = 0x02, kRd = 0x01;

// The commands.
constexpr int kCoreInstruction = 0x0, kShiftOutTablat = 0x2;
constexpr int kTableRead = 0x8, kTableReadPostInc = 0x9, kTableReadPostDec = 0xA, kTableReadPreInc = 0xB;
constexpr int kTableWrite = 0xC, kTableWritePostInc2 = 0xD, kTableWriteStartPostInc2 = 0xE,
              kTableWriteStart = 0xF;

bool InCode(std::uint32_t address, std::size_t code_bytes) {
  return address < code_bytes;
}
bool InIds(std::uint32_t address) {
  return address >= kIdAddress && address < kIdAddress + 8;
}
bool InConfig(std::uint32_t address) {
  return address >= kConfigAddress && address < kConfigAddress + kPic18ConfigBytes;
}

}  // namespace

Pic18IcspChip::Pic18IcspChip(const Pic18Part& part, std::int32_t code_bytes, std::int32_t eeprom_bytes)
    : part_(part),
      code_(static_cast<std::size_t>(code_bytes > 0 ? code_bytes : part.code_bytes), 0xFF),
      eeprom_(static_cast<std::size_t>(eeprom_bytes >= 0 ? eeprom_bytes : part.eeprom_bytes), 0xFF),
      config_(part.config_erased),
      buffer_(static_cast<std::size_t>(part.write_buffer), 0xFF) {
  ids_.fill(0xFF);
}

void Pic18IcspChip::OutputLinesChanged(const HostOutputLines& lines) {
  std::lock_guard lock(mutex_);
  Settle();
  const HostOutputLines previous = lines_;
  lines_ = lines;
  if (lines.brk != previous.brk) {
    MclrChanged(lines.brk);
    return;
  }
  if (phase_ == Phase::kOff) {
    // With MCLR low the key goes in on the falling edges, most significant bit first.
    if (!lines.brk && previous.rts && !lines.rts) key_ = key_ << 1 | (HostLevel() ? 1u : 0u);
    return;
  }
  if (lines.rts && !previous.rts) RisingEdge();
  if (!lines.rts && previous.rts) FallingEdge(HostLevel() && !(driving_ && !drive_level_));
}

std::uint32_t Pic18IcspChip::ModemStatus() const {
  std::lock_guard lock(mutex_);
  return HostLevel() && !(driving_ && !drive_level_) ? kModemCts : 0;
}

void Pic18IcspChip::MclrChanged(bool high) {
  // Whatever was running when MCLR moves is cut short: its memory stays as it was.
  eeprom_cycle_.reset();
  erase_started_.reset();
  hold_started_.reset();
  armed_ = Armed::kNone;
  erase_stage_ = EraseStage::kNone;
  driving_ = false;
  phase_ = Phase::kOff;
  if (!high) {
    key_ = 0;
    return;
  }
  const bool enters =
      part_.key_entry ? key_ == kKey && (config_[kConfig4L] & kLvpBit) != 0 : !lines_.rts && !HostLevel();
  low_voltage_ = part_.key_entry;
  key_ = 0;
  if (!enters) return;
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
  w_ = 0;
  tblptr_ = 0;
  tablat_ = 0;
  eecon1_ = 0;
  eeadr_ = 0;
  eedata_ = 0;
  std::fill(buffer_.begin(), buffer_.end(), 0xFF);
}

void Pic18IcspChip::RisingEdge() {
  // The bulk erase needs PGC low for its whole time.
  if (erase_started_) erase_started_.reset();
  if (phase_ == Phase::kCommand && bits_ == 3 && armed_ != Armed::kNone) hold_started_ = Now();
  if (phase_ == Phase::kPayload && ReadCommand() && bits_ >= 8) {
    driving_ = true;
    drive_level_ = ((tablat_ >> (bits_ - 8)) & 1) != 0;
  } else {
    driving_ = false;
  }
}

void Pic18IcspChip::FallingEdge(bool data) {
  if (hold_started_) {
    const std::int32_t us = armed_ == Armed::kConfigByte ? part_.config_us : part_.program_us;
    if (Now() - *hold_started_ >= std::chrono::microseconds(us)) Program();
    hold_started_.reset();
    armed_ = Armed::kNone;
  }
  shift_ |= (data ? 1u : 0u) << bits_;
  ++bits_;
  if (phase_ == Phase::kCommand && bits_ == 4) {
    command_ = static_cast<int>(shift_ & 0xF);
    bits_ = 0;
    shift_ = 0;
    phase_ = Phase::kPayload;
    if (erase_stage_ == EraseStage::kAfterNop) {
      erase_started_ = Now();
      erase_stage_ = EraseStage::kNone;
    }
    CommandDone();
  } else if (phase_ == Phase::kPayload && bits_ == 16) {
    const auto payload = static_cast<std::uint16_t>(shift_);
    bits_ = 0;
    shift_ = 0;
    phase_ = Phase::kCommand;
    driving_ = false;
    PayloadDone(payload);
  }
}

void Pic18IcspChip::CommandDone() {
  // A table read fetches into TABLAT before the payload, which shifts it out.
  switch (command_) {
    case kTableRead:
      tablat_ = TableRead(tblptr_);
      break;
    case kTableReadPostInc:
      tablat_ = TableRead(tblptr_);
      tblptr_ = (tblptr_ + 1) & kAddressMask;
      break;
    case kTableReadPostDec:
      tablat_ = TableRead(tblptr_);
      tblptr_ = (tblptr_ - 1) & kAddressMask;
      break;
    case kTableReadPreInc:
      tblptr_ = (tblptr_ + 1) & kAddressMask;
      tablat_ = TableRead(tblptr_);
      break;
    default:
      break;
  }
}

void Pic18IcspChip::PayloadDone(std::uint16_t payload) {
  if (command_ == kCoreInstruction) {
    Execute(payload);
    return;
  }
  if (command_ != kShiftOutTablat) erase_stage_ = EraseStage::kNone;
  switch (command_) {
    case kTableWrite:
      TableWrite(payload, false);
      break;
    case kTableWritePostInc2:
      TableWrite(payload, true);
      tblptr_ = (tblptr_ + 2) & kAddressMask;
      break;
    case kTableWriteStartPostInc2:
    case kTableWriteStart: {
      TableWrite(payload, true);
      const bool row = InCode(tblptr_, code_.size()) || InIds(tblptr_);
      armed_ = row ? Armed::kCodeRow : InConfig(tblptr_) ? Armed::kConfigByte : Armed::kNone;
      armed_address_ = tblptr_;
      if (command_ == kTableWriteStartPostInc2) tblptr_ = (tblptr_ + 2) & kAddressMask;
      break;
    }
    default:
      break;
  }
}

void Pic18IcspChip::Execute(std::uint16_t instruction) {
  const bool nop = instruction == 0 || (instruction & 0xF000) == 0xF000;
  if (nop) {
    if (erase_stage_ == EraseStage::kWritten) erase_stage_ = EraseStage::kAfterNop;
    return;
  }
  erase_stage_ = EraseStage::kNone;
  const auto high = static_cast<std::uint8_t>(instruction >> 8);
  const auto file = static_cast<std::uint8_t>(instruction & 0xFF);
  bool done = true;
  if (high == 0x0E) {  // MOVLW k
    w_ = file;
  } else if (high == 0x6E) {  // MOVWF f, ACCESS
    done = WriteRegister(file, w_);
  } else if (high == 0x50) {  // MOVF f, W, ACCESS
    const std::optional<std::uint8_t> value = ReadRegister(file);
    if (value) w_ = *value;
    done = value.has_value();
  } else if ((high & 0xE1) == 0x80 && file == kEecon1) {  // BSF/BCF EECON1, b, ACCESS
    SetEecon1Bit((high >> 1) & 7, (high & 0x10) == 0);
  } else {
    done = false;
  }
  if (!done) refused_.push_back(instruction);
}

bool Pic18IcspChip::WriteRegister(std::uint8_t file, std::uint8_t value) {
  switch (file) {
    case kTblptrU:
      tblptr_ = (tblptr_ & 0x00FFFF) | std::uint32_t{value & 0x3Fu} << 16;
      return true;
    case kTblptrH:
      tblptr_ = (tblptr_ & 0x3F00FF) | std::uint32_t{value} << 8;
      return true;
    case kTblptrL:
      tblptr_ = (tblptr_ & 0x3FFF00) | value;
      return true;
    case kTablat:
      tablat_ = value;
      return true;
    case kEecon1:
      for (int bit = 0; bit < 8; ++bit) SetEecon1Bit(bit, ((value >> bit) & 1) != 0);
      return true;
    case kEedata:
      eedata_ = value;
      return true;
    case kEeadr:
      eeadr_ = static_cast<std::uint16_t>((eeadr_ & 0xFF00) | value);
      return true;
    case kEeadrH:
      // Only the parts with more than 256 bytes of data EEPROM have the register.
      if (eeprom_.size() > 256) eeadr_ = static_cast<std::uint16_t>((eeadr_ & 0x00FF) | (value & 0x03) << 8);
      return true;
    default:
      return false;
  }
}

std::optional<std::uint8_t> Pic18IcspChip::ReadRegister(std::uint8_t file) const {
  switch (file) {
    case kTblptrU:
      return static_cast<std::uint8_t>(tblptr_ >> 16);
    case kTblptrH:
      return static_cast<std::uint8_t>(tblptr_ >> 8);
    case kTblptrL:
      return static_cast<std::uint8_t>(tblptr_);
    case kTablat:
      return tablat_;
    case kEecon1:
      return static_cast<std::uint8_t>((eecon1_ & ~kWr) | (eeprom_cycle_ ? kWr : 0));
    case kEedata:
      return eedata_;
    case kEeadr:
      return static_cast<std::uint8_t>(eeadr_);
    case kEeadrH:
      return static_cast<std::uint8_t>(eeadr_ >> 8);
    default:
      return std::nullopt;
  }
}

void Pic18IcspChip::SetEecon1Bit(int bit, bool set) {
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  const bool data_memory = (eecon1_ & (kEepgd | kCfgs)) == 0 && !eeprom_.empty();
  if (mask == kRd) {
    if (set && data_memory) eedata_ = (config_[kConfig5H] & 0x80) == 0 ? 0 : eeprom_[eeadr_ % eeprom_.size()];
    return;
  }
  if (mask == kWr) {
    // Only the cycle's end clears WR; setting it during a cycle starts nothing.
    if (!set || eeprom_cycle_ || !data_memory || (eecon1_ & kWren) == 0) return;
    const std::size_t address = eeadr_ % eeprom_.size();
    const std::uint8_t value = eedata_;
    eeprom_cycle_ = Cycle{[this, address, value] { eeprom_[address] = value; },
                          Now() + std::chrono::microseconds(part_.eeprom_us)};
    return;
  }
  eecon1_ = static_cast<std::uint8_t>(set ? eecon1_ | mask : eecon1_ & ~mask);
}

void Pic18IcspChip::TableWrite(std::uint16_t payload, bool two_bytes) {
  const auto low = static_cast<std::uint8_t>(payload & 0xFF);
  const auto high = static_cast<std::uint8_t>(payload >> 8);
  const std::uint32_t address = tblptr_;
  const bool odd = (address & 1) != 0;
  if (InCode(address, code_.size()) || InIds(address)) {
    const std::size_t size = buffer_.size();
    if (two_bytes) {
      buffer_[(address & ~1u) % size] = low;
      buffer_[(address | 1u) % size] = high;
    } else {
      buffer_[address % size] = odd ? high : low;
    }
  } else if (InConfig(address)) {
    config_latch_ = odd ? high : low;
  } else if (address == kEraseControl || address == kEraseControl + 1) {
    erase_control_[address - kEraseControl] = odd ? high : low;
    if (address == kEraseControl) erase_stage_ = EraseStage::kWritten;
  }
}

bool Pic18IcspChip::CodeProtected(std::uint32_t address) const {
  if (address < kBootBlockEnd) return (config_[kConfig5H] & 0x40) == 0;
  const int blocks = std::popcount(part_.config_mask[kConfig5L]);
  const std::size_t block = address / (code_.size() / static_cast<std::size_t>(blocks));
  return ((config_[kConfig5L] >> block) & 1) == 0;
}

std::uint8_t Pic18IcspChip::TableRead(std::uint32_t address) const {
  if (InCode(address, code_.size())) return CodeProtected(address) ? 0 : code_[address];
  if (InIds(address)) return ids_[address - kIdAddress];
  if (InConfig(address)) {
    const std::size_t i = address - kConfigAddress;
    return config_[i] & part_.config_mask[i];
  }
  if (address == kDeviceIdAddress) return static_cast<std::uint8_t>((part_.device_id & 0xE0) | revision_);
  if (address == kDeviceIdAddress + 1) return static_cast<std::uint8_t>(part_.device_id >> 8);
  return 0;
}

void Pic18IcspChip::Program() {
  if (armed_ == Armed::kConfigByte) {
    if ((eecon1_ & kCfgs) == 0) return;
    const std::size_t i = armed_address_ - kConfigAddress;
    std::uint8_t value = config_latch_ & part_.config_mask[i];
    // Low-voltage programming can only be turned off from high-voltage programming mode.
    if (low_voltage_ && static_cast<int>(i) == kConfig4L) value |= kLvpBit;
    config_[i] = value;
    return;
  }
  const bool code_space = (eecon1_ & (kEepgd | kCfgs | kWren)) == (kEepgd | kWren);
  if (code_space) {
    const std::size_t size = buffer_.size();
    if (InIds(armed_address_)) {
      for (std::size_t i = 0; i < ids_.size(); ++i) ids_[i] &= buffer_[(kIdAddress + i) % size];
    } else {
      const std::size_t row = armed_address_ & ~static_cast<std::uint32_t>(size - 1);
      for (std::size_t i = 0; i < size && row + i < code_.size(); ++i) code_[row + i] &= buffer_[i];
    }
  }
  std::fill(buffer_.begin(), buffer_.end(), 0xFF);
}

void Pic18IcspChip::Erase() {
  const std::uint8_t low = erase_control_[0], high = erase_control_[1];
  if (low == 0x8F && high == 0x0F) {
    std::fill(code_.begin(), code_.end(), 0xFF);
    std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
    ids_.fill(0xFF);
    config_ = part_.config_erased;
  } else if (low == 0x84 && high == 0x00) {
    std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
  }
}

void Pic18IcspChip::Settle() {
  const auto now = Now();
  if (eeprom_cycle_ && now >= eeprom_cycle_->ends) {
    const std::function<void()> result = std::move(eeprom_cycle_->result);
    eeprom_cycle_.reset();
    result();
  }
  if (erase_started_ && now - *erase_started_ >= std::chrono::microseconds(part_.erase_us)) {
    erase_started_.reset();
    Erase();
  }
}

// --- Accessors

void Pic18IcspChip::SetRevision(std::uint8_t revision) {
  std::lock_guard lock(mutex_);
  revision_ = revision & 0x1F;
}

std::uint8_t Pic18IcspChip::CodeByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return code_.at(static_cast<std::size_t>(address));
}

void Pic18IcspChip::SetCodeByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  code_.at(static_cast<std::size_t>(address)) = value;
}

std::uint8_t Pic18IcspChip::EepromByte(std::int32_t address) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return eeprom_.at(static_cast<std::size_t>(address));
}

void Pic18IcspChip::SetEepromByte(std::int32_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  eeprom_.at(static_cast<std::size_t>(address)) = value;
}

std::uint8_t Pic18IcspChip::IdByte(int index) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  return ids_.at(static_cast<std::size_t>(index));
}

std::uint8_t Pic18IcspChip::ConfigByte(int index) const {
  std::lock_guard lock(mutex_);
  SettleForReading();
  const auto i = static_cast<std::size_t>(index);
  return config_.at(i) & part_.config_mask.at(i);
}

void Pic18IcspChip::SetConfigByte(int index, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  SettleForReading();
  config_.at(static_cast<std::size_t>(index)) = value;
}

bool Pic18IcspChip::InProgrammingMode() const {
  std::lock_guard lock(mutex_);
  return phase_ != Phase::kOff;
}

std::vector<std::uint16_t> Pic18IcspChip::RefusedInstructions() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

void Pic18IcspChip::SaveState(const std::filesystem::path& file) const {
  ChipState state;
  {
    std::lock_guard lock(mutex_);
    SettleForReading();
    state.part = std::string(part_.name);
    state.arrays["code"] = {code_.begin(), code_.end()};
    state.arrays["eeprom"] = {eeprom_.begin(), eeprom_.end()};
    state.arrays["id"] = {ids_.begin(), ids_.end()};
    state.arrays["config"] = {config_.begin(), config_.end()};
  }
  WriteChipStateFile(file, state);
}

void Pic18IcspChip::LoadState(const std::filesystem::path& file) {
  const std::optional<ChipState> state = ReadChipStateFileFor(file, part_.name);
  if (!state) return;
  std::vector<std::uint16_t> code(code_.size()), eeprom(eeprom_.size()), ids(ids_.size()),
      config(config_.size());
  TakeChipArray(*state, "code", code);
  TakeChipArray(*state, "eeprom", eeprom);
  TakeChipArray(*state, "id", ids);
  TakeChipArray(*state, "config", config);
  std::lock_guard lock(mutex_);
  SettleForReading();
  const auto bytes = [](const std::vector<std::uint16_t>& cells, auto& memory) {
    std::transform(cells.begin(), cells.end(), memory.begin(),
                   [](std::uint16_t cell) { return static_cast<std::uint8_t>(cell & 0xFF); });
  };
  bytes(code, code_);
  bytes(eeprom, eeprom_);
  bytes(ids, ids_);
  bytes(config, config_);
}

}  // namespace zembrix
