// The activity-noting port: a thin wrapper around whichever backend the port name chooses.
#include "devices/watched_comm.h"

#include "link/forwarding_device.h"

namespace zembrix {
namespace {

class WatchedDevice final : public ForwardingDevice {
 public:
  WatchedDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<std::atomic<std::int64_t>> activity)
      : ForwardingDevice(std::move(inner)), activity_(std::move(activity)) {}

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = Inner().Read(buffer);
    if (n > 0) Mark();
    return n;
  }
  // The in-circuit chips answer on CTS: reading the lines is their traffic.
  std::uint32_t ModemStatus() override {
    Mark();
    return Inner().ModemStatus();
  }

 private:
  void Mark() { activity_->store(WatchedComm::NowMs()); }
  std::shared_ptr<std::atomic<std::int64_t>> activity_;
};

}  // namespace

WatchedComm::WatchedComm() : activity_(std::make_shared<std::atomic<std::int64_t>>(NowMs())) {}

void WatchedComm::MarkActivity() {
  activity_->store(NowMs());
}

std::int64_t WatchedComm::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::unique_ptr<SerialDevice> WatchedComm::CreateHandle() {
  return std::make_unique<WatchedDevice>(TComm::CreateHandle(), activity_);
}

}  // namespace zembrix
