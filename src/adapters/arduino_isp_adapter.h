// An Arduino running the ArduinoISP sketch (or another STK500 version 1 programmer) as the in-circuit
// adapter of the AVR family. The Arduino drives the chip's pins itself, so the family's pin levels are not
// passed on, except that releasing RESET ends programming mode as it ends it on the chip; instructions and
// their batches go as the programmer's messages (stk500_instructions.h). The conversation starts with the
// first instruction of a routine (the board's reset and synchronisation take up to a few seconds) and is
// kept while the port stays open; a conversation that failed starts again at the next routine.
#pragma once

#include <memory>
#include <string>

#include "adapters/icp_adapter.h"
#include "adapters/stk500/port_line.h"
#include "adapters/stk500/stk500_instructions.h"

namespace zembrix {

class TComm;

class ArduinoIspAdapter : public IcpAdapter {
 public:
  ArduinoIspAdapter(TComm* const& comm, const IcpTarget& target);

  // Opens the port if it is closed.
  void Open() override;
  void Forget() override {}
  void Set(IcpRole role, bool level) override;
  // The Arduino keeps the chip's data pin to itself.
  bool DataIn() override { return false; }
  // 32-bit AVR sequences only (an instruction); anything else is refused.
  void Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) override;
  void Instructions(std::span<const AvrInstruction> in, std::span<AvrAnswer> answers) override;
  // The sketch programs a PROG_PAGE before it answers, and the next page's bytes take far longer to come
  // down the line than the chip's write cycle.
  bool TimesPageWrites() const override { return true; }
  void Finish() override;

  // Bytes and commands on the wire since the adapter was made.
  const Stk500Counts& WireCounts() const { return programmer_->Counts(); }

  static stk500::DeviceParameters DeviceOf(const IcpTarget& target);

 private:
  void Run(std::span<const Stk500Instruction> in, std::span<AvrAnswer> answers);

  TComm* const& comm_;
  stk500::DeviceParameters device_;
  PortStk500Line line_;
  std::unique_ptr<Stk500Programmer> programmer_;
  std::unique_ptr<Stk500InstructionRunner> runner_;
};

}  // namespace zembrix
