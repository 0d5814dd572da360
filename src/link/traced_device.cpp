// The tracing wrapper: every call goes to the backend, and what it carried to the trace.
#include "link/traced_device.h"

#include "link/forwarding_device.h"

namespace zembrix {
namespace {

class TracedDevice final : public ForwardingDevice {
 public:
  TracedDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<TraceLog> trace)
      : ForwardingDevice(std::move(inner)), trace_(std::move(trace)) {}

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = Inner().Read(buffer);
    trace_->Received(buffer.first(n));
    return n;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    const std::size_t n = Inner().Write(bytes);
    trace_->Sent(bytes.first(n));
    return n;
  }
  void SetDtr(bool on) override {
    Inner().SetDtr(on);
    trace_->Line("DTR", on);
  }
  void SetRts(bool on) override {
    Inner().SetRts(on);
    trace_->Line("RTS", on);
  }
  void SetBreak(bool on) override {
    Inner().SetBreak(on);
    trace_->Line("BREAK", on);
  }
  std::uint32_t ModemStatus() override {
    const std::uint32_t status = Inner().ModemStatus();
    trace_->InputLines(status);
    return status;
  }

 private:
  std::shared_ptr<TraceLog> trace_;
};

}  // namespace

std::unique_ptr<SerialDevice> MakeTracedDevice(std::unique_ptr<SerialDevice> inner,
                                               std::shared_ptr<TraceLog> trace) {
  if (!trace) return inner;
  return std::make_unique<TracedDevice>(std::move(inner), std::move(trace));
}

}  // namespace zembrix
