// The STK500 programmer's line on the port the transport thread holds open: timed reads and writes
// through TSendThread (so that Abort and the port's failures end a conversation as they end any other),
// DTR and RTS through the port component.
#pragma once

#include "adapters/stk500/stk500_programmer.h"

namespace zembrix {

class TSendThread;

class SendThreadStk500Line : public Stk500Line {
 public:
  explicit SendThreadStk500Line(TSendThread& thread) : thread_(thread) {}

  void Write(std::span<const std::uint8_t> bytes) override;
  std::size_t Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
  void Purge() override;
  void SetResetLines(bool asserted) override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  TSendThread& thread_;
};

}  // namespace zembrix
