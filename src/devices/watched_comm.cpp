// The activity-noting port: a thin wrapper around whichever backend the port name chooses.
#include "devices/watched_comm.h"

namespace zembrix {
namespace {

class WatchedDevice final : public SerialDevice {
 public:
  WatchedDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<std::atomic<std::int64_t>> activity)
      : inner_(std::move(inner)), activity_(std::move(activity)) {}

  void Configure(const LineSettings& settings) override { inner_->Configure(settings); }
  LineSettings ReadSettings() override { return inner_->ReadSettings(); }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = inner_->Read(buffer);
    if (n > 0) Mark();
    return n;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override { return inner_->Write(bytes); }
  std::size_t InputQueued() override { return inner_->InputQueued(); }
  WaitResult WaitReadable(int timeout_ms, int wake_fd) override {
    return inner_->WaitReadable(timeout_ms, wake_fd);
  }
  WaitResult WaitWritable(int timeout_ms, int wake_fd) override {
    return inner_->WaitWritable(timeout_ms, wake_fd);
  }
  WaitResult WaitForByte(std::uint8_t value, int timeout_ms, int wake_fd) override {
    return inner_->WaitForByte(value, timeout_ms, wake_fd);
  }
  void Purge() override { inner_->Purge(); }
  void SetDtr(bool on) override { inner_->SetDtr(on); }
  void SetRts(bool on) override { inner_->SetRts(on); }
  void SetBreak(bool on) override { inner_->SetBreak(on); }
  // The in-circuit chips answer on CTS: reading the lines is their traffic.
  std::uint32_t ModemStatus() override {
    Mark();
    return inner_->ModemStatus();
  }
  std::uint32_t TakeLineErrors() override { return inner_->TakeLineErrors(); }

 private:
  void Mark() { activity_->store(WatchedComm::NowMs()); }
  std::unique_ptr<SerialDevice> inner_;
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
