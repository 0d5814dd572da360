// A serial port that notes when the far end last showed signs of life (bytes received, modem lines read),
// so that a front end without an Abort button can end an operation whose programmer fell silent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "link/serial_port.h"

namespace zembrix {

class WatchedComm : public TComm {
 public:
  WatchedComm();
  // Milliseconds of the steady clock at the last sign of life (or at MarkActivity).
  std::int64_t LastActivityMs() const { return activity_->load(); }
  // Whether nothing came from the far end for longer than `seconds` (never, for 0).
  bool SilentLongerThan(int seconds) const {
    return seconds > 0 && NowMs() - LastActivityMs() > std::int64_t{seconds} * 1000;
  }
  void MarkActivity();
  static std::int64_t NowMs();

 protected:
  std::unique_ptr<SerialDevice> CreateHandle() override;

 private:
  std::shared_ptr<std::atomic<std::int64_t>> activity_;
};

}  // namespace zembrix
