// The tracing wrapper: every call goes to the backend, and what it carried to the trace.
#include "link/traced_device.h"

namespace zembrix {
namespace {

class TracedDevice final : public SerialDevice {
 public:
  TracedDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<TraceLog> trace)
      : inner_(std::move(inner)), trace_(std::move(trace)) {}

  void Configure(const LineSettings& settings) override { inner_->Configure(settings); }
  LineSettings ReadSettings() override { return inner_->ReadSettings(); }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = inner_->Read(buffer);
    trace_->Received(buffer.first(n));
    return n;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    const std::size_t n = inner_->Write(bytes);
    trace_->Sent(bytes.first(n));
    return n;
  }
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
  void SetDtr(bool on) override {
    inner_->SetDtr(on);
    trace_->Line("DTR", on);
  }
  void SetRts(bool on) override {
    inner_->SetRts(on);
    trace_->Line("RTS", on);
  }
  void SetBreak(bool on) override {
    inner_->SetBreak(on);
    trace_->Line("BREAK", on);
  }
  std::uint32_t ModemStatus() override {
    const std::uint32_t status = inner_->ModemStatus();
    trace_->InputLines(status);
    return status;
  }
  std::uint32_t TakeLineErrors() override { return inner_->TakeLineErrors(); }

 private:
  std::unique_ptr<SerialDevice> inner_;
  std::shared_ptr<TraceLog> trace_;
};

}  // namespace

std::unique_ptr<SerialDevice> MakeTracedDevice(std::unique_ptr<SerialDevice> inner,
                                               std::shared_ptr<TraceLog> trace) {
  if (!trace) return inner;
  return std::make_unique<TracedDevice>(std::move(inner), std::move(trace));
}

}  // namespace zembrix
