// The simulated serial backend: bytes the host writes go synchronously to a SimulatedPeer and its reply is
// queued for the host's reads; the four modem input lines come from the peer and the three output lines
// go to it. An eventfd marks new arrivals so that waits poll like the real backend's. Fault switches let
// tests inject line errors, lose bytes either way and feed bytes in from another thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "link/serial_device.h"
#include "link/simulated_peer.h"

namespace zembrix {

class SimulatedSerialDevice final : public SerialDevice {
 public:
  explicit SimulatedSerialDevice(std::shared_ptr<SimulatedPeer> peer);
  ~SimulatedSerialDevice() override;
  SimulatedSerialDevice(const SimulatedSerialDevice&) = delete;
  SimulatedSerialDevice& operator=(const SimulatedSerialDevice&) = delete;

  void Configure(const LineSettings& settings) override;
  LineSettings ReadSettings() override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  std::size_t InputQueued() override;
  WaitResult WaitReadable(int timeout_ms, int wake_fd) override;
  WaitResult WaitWritable(int timeout_ms, int wake_fd) override;
  WaitResult WaitForByte(std::uint8_t value, int timeout_ms, int wake_fd) override;
  void Purge() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void SetBreak(bool on) override;
  std::uint32_t ModemStatus() override;
  std::uint32_t TakeLineErrors() override;

  // --- Fault injection and test feeding (any thread).
  // Line error flags (kErr*) reported by the next TakeLineErrors.
  void InjectLineErrors(std::uint32_t flags);
  // Bytes arriving from the far end on their own, as if the peer had sent them.
  void InjectReceived(std::span<const std::uint8_t> bytes);
  // The next count bytes the peer sends are lost on the line.
  void DropReceived(std::size_t count);
  // The next count bytes the host writes never reach the peer (the write still succeeds).
  void DropSent(std::size_t count);

  HostOutputLines OutputLines() const;
  const std::shared_ptr<SimulatedPeer>& Peer() const { return peer_; }

 private:
  void QueueReceived(std::span<const std::uint8_t> bytes);  // caller holds mutex_
  void ChangeLines(HostOutputLines lines);                  // caller holds peer_mutex_
  WaitResult WaitForArrival(int timeout_ms, int wake_fd, const std::function<bool()>& ready);
  // Lets a peer that goes on talking on its own refill the host's queue when it runs low.
  void TopUp();

  std::shared_ptr<SimulatedPeer> peer_;
  // Serialises every call into the peer; taken before mutex_ when both are held.
  std::mutex peer_mutex_;
  mutable std::mutex mutex_;
  std::deque<std::uint8_t> rx_;
  std::uint32_t line_errors_ = 0;
  std::size_t drop_received_ = 0;
  std::size_t drop_sent_ = 0;
  HostOutputLines lines_;
  LineSettings settings_;
  int arrival_fd_ = -1;
  std::vector<std::uint8_t> reply_;
};

}  // namespace zembrix
