// The adapter on a serial port's modem lines: every pin is a line of the port component, set through DTR,
// RTS and the break state and read through CTS, DSR, DCD or RI, one call at a time, each bit clocked by
// the host. A call that would not change a line's level is skipped (each one is a system call on a real
// port, and the electrical sequence is the same without it); Forget makes the next call of each line
// reach the port. The calls are counted, made and skipped, for the measurements.
#pragma once

#include <optional>

#include "adapters/icp_adapter.h"
#include "adapters/wiring.h"

namespace zembrix {

class TComm;

class ModemLineAdapter : public IcpAdapter {
 public:
  // comm: the frame's port pointer, read at each call (a frame without a port fails like a closed port).
  ModemLineAdapter(TComm* const& comm, const IcpWiring& wiring) : comm_(comm), wiring_(wiring) {}

  // Opens the port if it is closed.
  void Open() override;
  void Forget() override;
  void Set(IcpRole role, bool level) override;
  // False on a closed port or a pin without a line.
  bool DataIn() override;
  void Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) override;

  // With false every call reaches the port (for comparing the cost).
  void SetSkipUnchanged(bool skip) { skip_unchanged_ = skip; }

 private:
  void SetLine(IcpLine line, bool on);
  std::uint32_t ClockOne(const BitSequence& sequence);

  TComm* const& comm_;
  IcpWiring wiring_;
  std::optional<bool> dtr_, rts_, brk_;
  bool skip_unchanged_ = true;
};

}  // namespace zembrix
