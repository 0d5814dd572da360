// A serial device that hands every call to another one it owns: the base of the wrappers that watch a
// port's traffic (tracing, activity) and override only the calls they look at.
#pragma once

#include <memory>
#include <utility>

#include "link/serial_device.h"

namespace zembrix {

class ForwardingDevice : public SerialDevice {
 public:
  explicit ForwardingDevice(std::unique_ptr<SerialDevice> inner) : inner_(std::move(inner)) {}

  void Configure(const LineSettings& settings) override { inner_->Configure(settings); }
  LineSettings ReadSettings() override { return inner_->ReadSettings(); }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return inner_->Read(buffer); }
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
  std::uint32_t ModemStatus() override { return inner_->ModemStatus(); }
  std::uint32_t TakeLineErrors() override { return inner_->TakeLineErrors(); }

 protected:
  SerialDevice& Inner() { return *inner_; }

 private:
  std::unique_ptr<SerialDevice> inner_;
};

}  // namespace zembrix
