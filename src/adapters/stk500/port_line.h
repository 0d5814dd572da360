// The STK500 programmer's line on the port component's open device: reads with a deadline, writes until
// the device took every byte, DTR and RTS through the component (so that the trace and the port's own
// failures see them as they see every other line change).
#pragma once

#include "adapters/stk500/stk500_programmer.h"

namespace zembrix {

class TComm;

class PortStk500Line : public Stk500Line {
 public:
  // comm may be null or closed: the first transfer then fails as on a closed port.
  explicit PortStk500Line(TComm* const& comm) : comm_(comm) {}

  void Write(std::span<const std::uint8_t> bytes) override;
  std::size_t Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
  void Purge() override;
  void SetResetLines(bool asserted) override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  TComm& Port() const;
  TComm* const& comm_;
};

}  // namespace zembrix
