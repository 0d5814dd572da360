// The serial port's modem lines as an in-circuit adapter.
#include "adapters/modem_line_adapter.h"

#include "link/comm_errors.h"
#include "link/serial_port.h"
#include "timing/busy_wait.h"

namespace zembrix {

namespace {

TComm& Port(TComm* comm) {
  if (comm == nullptr) throw ECommError(kPortNotOpen, -1);
  return *comm;
}

// ModemLine's numbers of the input lines.
int ModemLineNumber(IcpLine line) {
  switch (line) {
    case IcpLine::kCts:
      return 1;
    case IcpLine::kDsr:
      return 2;
    case IcpLine::kRi:
      return 3;
    case IcpLine::kDcd:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void ModemLineAdapter::Open() {
  if (comm_ != nullptr && !comm_->IsOpen()) comm_->Open();
}

void ModemLineAdapter::Forget() {
  dtr_.reset();
  rts_.reset();
  brk_.reset();
}

void ModemLineAdapter::Set(IcpRole role, bool level) {
  const PinWiring& pin = wiring_.Of(role);
  if (pin.line != IcpLine::kNone) SetLine(pin.line, level != pin.inverted);
}

void ModemLineAdapter::SetLine(IcpLine line, bool on) {
  std::optional<bool>* level = nullptr;
  std::uint64_t* made = nullptr;
  switch (line) {
    case IcpLine::kDtr:
      level = &dtr_, made = &counts_.dtr;
      break;
    case IcpLine::kRts:
      level = &rts_, made = &counts_.rts;
      break;
    case IcpLine::kTxd:
      level = &brk_, made = &counts_.brk;
      break;
    default:
      return;  // an input line: the wiring check refuses it before a routine runs
  }
  if (skip_unchanged_ && *level == on) {
    ++counts_.skipped;
    return;
  }
  ++*made;
  // The level is remembered only once the call succeeded, so a failed call is made again next time.
  level->reset();
  TComm& port = Port(comm_);
  if (line == IcpLine::kDtr) port.SetDTR(on);
  if (line == IcpLine::kRts) port.SetRTS(on);
  if (line == IcpLine::kTxd) port.SetBreak(on);
  *level = on;
}

bool ModemLineAdapter::DataIn() {
  ++counts_.cts;
  const PinWiring& pin = wiring_.Of(IcpRole::kDataIn);
  const int number = ModemLineNumber(pin.line);
  if (comm_ == nullptr || number == 0) return false;
  return comm_->ModemLine(number) != pin.inverted;
}

std::uint32_t ModemLineAdapter::ClockOne(const BitSequence& s) {
  std::uint32_t in = 0;
  if (s.clocking == BitClocking::kAvrSerial) {
    for (int bit = s.count - 1; bit >= 0; --bit) {
      const std::uint32_t mask = 1u << bit;
      Set(IcpRole::kDataOut, (s.out & mask) != 0);
      if ((s.read & mask) != 0 && DataIn()) in |= mask;  // before the rising edge
      Set(IcpRole::kClock, true);
      Set(IcpRole::kClock, false);
    }
    return in;
  }
  // The chip drives the shared data line while it is read: release it (high) first.
  if (s.read != 0) Set(IcpRole::kDataOut, true);
  for (int bit = 0; bit < s.count; ++bit) {
    const std::uint32_t mask = 1u << bit;
    Set(IcpRole::kClock, true);
    if ((s.read & mask) != 0) {
      BusyWait(s.hold_rounds);
      if (DataIn()) in |= mask;  // at the end of the high phase
    } else {
      Set(IcpRole::kDataOut, (s.out & mask) != 0);
      BusyWait(s.hold_rounds);
    }
    Set(IcpRole::kClock, false);
  }
  return in;
}

void ModemLineAdapter::Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) {
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const std::uint32_t in = ClockOne(sequences[i]);
    if (i < answers.size()) answers[i] = in;
  }
}

}  // namespace zembrix
