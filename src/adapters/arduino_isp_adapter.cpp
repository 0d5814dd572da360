// The Arduino as ISP adapter.
#include "adapters/arduino_isp_adapter.h"

#include <stdexcept>
#include <vector>

#include "link/serial_port.h"
#include "text/translate.h"

namespace zembrix {

ArduinoIspAdapter::ArduinoIspAdapter(TComm* const& comm, const IcpTarget& target)
    : comm_(comm), device_(DeviceOf(target)), line_(comm) {
  programmer_ =
      std::make_unique<Stk500Programmer>(line_, comm != nullptr ? comm->DeviceName() : std::string());
  runner_ = std::make_unique<Stk500InstructionRunner>(*programmer_, device_);
}

stk500::DeviceParameters ArduinoIspAdapter::DeviceOf(const IcpTarget& target) {
  stk500::DeviceParameters device;
  device.lock_bytes = target.lock_bytes;
  device.fuse_bytes = target.fuse_bytes;
  device.polling = target.polls;
  device.flash_page = static_cast<std::uint16_t>(target.flash_page_bytes);
  device.eeprom_size = static_cast<std::uint16_t>(target.eeprom_bytes);
  device.eeprom_page = static_cast<std::uint8_t>(target.eeprom_page_bytes);
  device.flash_size = target.flash_bytes;
  device.reset_disable_fuse = target.reset_disable;
  return device;
}

void ArduinoIspAdapter::Open() {
  if (comm_ != nullptr && !comm_->IsOpen()) comm_->Open();
}

void ArduinoIspAdapter::Set(IcpRole role, bool level) {
  // A RESET pulse restarts programming: the next Programming Enable enters it again.
  if (role == IcpRole::kVpp && level && programmer_->Connected()) runner_->Leave();
}

void ArduinoIspAdapter::Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) {
  std::vector<Stk500Instruction> in;
  in.reserve(sequences.size());
  for (const BitSequence& s : sequences) {
    if (s.clocking != BitClocking::kAvrSerial || s.count != 32)
      throw std::runtime_error(
          Tr("An Arduino as ISP programs AVR chips through their serial programming "
             "instructions only."));
    in.push_back({static_cast<std::uint8_t>(s.out >> 24), static_cast<std::uint8_t>(s.out >> 16),
                  static_cast<std::uint8_t>(s.out >> 8), static_cast<std::uint8_t>(s.out)});
  }
  Run(in, answers);
  for (std::size_t i = 0; i < sequences.size(); ++i) answers[i] &= sequences[i].read;
}

void ArduinoIspAdapter::Instructions(std::span<const AvrInstruction> in, std::span<AvrAnswer> answers) {
  std::vector<Stk500Instruction> bytes;
  bytes.reserve(in.size());
  for (const AvrInstruction& i : in) bytes.push_back(i.bytes);
  Run(bytes, answers);
  // Bytes not asked for read 0, as on every adapter.
  for (std::size_t k = 0; k < in.size(); ++k) {
    std::uint32_t mask = 0;
    for (int b = 0; b < 4; ++b)
      if (in[k].answer_bytes & (1u << b)) mask |= 0xFFu << (8 * (3 - b));
    answers[k] &= mask;
  }
}

void ArduinoIspAdapter::Run(std::span<const Stk500Instruction> in, std::span<AvrAnswer> answers) {
  try {
    if (!programmer_->Connected()) {
      runner_ = std::make_unique<Stk500InstructionRunner>(*programmer_, device_);
      programmer_->Connect();
    }
    runner_->Run(in, answers);
  } catch (...) {
    // Whatever went wrong, the next routine starts the conversation again from the board's reset.
    programmer_->Disconnect();
    throw;
  }
  counts_.transfers = programmer_->Counts().commands;
  counts_.bytes_out = programmer_->Counts().sent;
}

void ArduinoIspAdapter::Finish() {
  if (!programmer_->Connected()) return;
  try {
    runner_->Leave();
  } catch (...) {
    programmer_->Disconnect();
    throw;
  }
}

}  // namespace zembrix
