// A chip on an in-circuit adapter: the far end of a simulated serial line whose host clocks the chip by
// toggling DTR, RTS and the break state and reads one pin back through CTS. Each model decodes the pins
// the way the real chip does; none of them knows the host's routines.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "link/simulated_peer.h"

namespace zembrix {

class InCircuitChip : public SimulatedPeer {
 public:
  // The part this model is (for example "AT90S2313", "PIC16F84A").
  virtual std::string PartName() const = 0;

  // Keeps the memories in a file between runs: LoadState reads a file written by SaveState for the same
  // part (a missing file leaves the chip as it is; a file that cannot be read, does not parse or holds
  // another part throws std::runtime_error and the chip is unchanged). SaveState writes atomically
  // (temporary file beside it, then rename) and throws std::runtime_error on failure.
  virtual void LoadState(const std::filesystem::path& file) = 0;
  virtual void SaveState(const std::filesystem::path& file) const = 0;

  // A state file attached by the factory: saved by SaveAttachedState and, when the chip goes away,
  // by the destructor of the owning factory wrapper.
  void AttachStateFile(std::filesystem::path file) { state_file_ = std::move(file); }
  const std::filesystem::path& StateFile() const { return state_file_; }
  void SaveAttachedState() const {
    if (!state_file_.empty()) SaveState(state_file_);
  }

  // The time the chip's self-timed cycles run on: the steady clock, or a test's own clock that moves only
  // when the test says, so that a wait a little too short is too short on any machine.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
  }

 protected:
  // The simulated backend calls the line hooks on the transport thread while tests and the front ends read
  // the memories from theirs.
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point Now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
  }

 private:
  Clock clock_;
  std::filesystem::path state_file_;
};

}  // namespace zembrix
