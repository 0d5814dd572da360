// Test lines for the port component and the transport thread: a TComm on the simulated backend with a
// recording peer, or on the slave of a pseudo-terminal whose master the test drives. Both offer the same
// two ends: feed bytes towards the host, and collect what the host wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "link/simulated_serial_device.h"

namespace zembrix::testing {

// Keeps what the host sent; answers nothing unless a reply is scripted.
class RecordingPeer : public SimulatedPeer {
 public:
  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) override {
    std::lock_guard lock(mutex_);
    received_.append(bytes.begin(), bytes.end());
    reply.insert(reply.end(), answer_.begin(), answer_.end());
  }
  void OutputLinesChanged(const HostOutputLines& lines) override {
    std::lock_guard lock(mutex_);
    line_changes_.push_back(lines);
  }
  std::uint32_t ModemStatus() const override {
    std::lock_guard lock(mutex_);
    return modem_;
  }
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<HostOutputLines> LineChanges() const {
    std::lock_guard lock(mutex_);
    return line_changes_;
  }
  void SetModem(std::uint32_t bits) {
    std::lock_guard lock(mutex_);
    modem_ = bits;
  }
  void SetAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  mutable std::mutex mutex_;
  std::string received_;
  std::string answer_;
  std::vector<HostOutputLines> line_changes_;
  std::uint32_t modem_ = 0;
};

// A pseudo-terminal pair; the slave's path is the port name.
class PtyPair {
 public:
  PtyPair() {
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    slave_path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    ::close(master_);
    ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slave_path_; }
  int Master() const { return master_; }
  void Send(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd out{master_, POLLOUT, 0};
        poll(&out, 1, 100);
      }
    }
  }
  // Collects what the host wrote until want bytes came or timeout_ms passed.
  std::string Collect(std::size_t want, int timeout_ms = 1000) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char chunk[4096];
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n > 0) {
        got.append(chunk, static_cast<std::size_t>(n));
      } else {
        pollfd in{master_, POLLIN, 0};
        poll(&in, 1, 10);
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

enum class Backend { kSimulated, kPty };

inline const char* BackendName(Backend backend) {
  return backend == Backend::kSimulated ? "Simulated" : "Pty";
}

// A TComm opened on one of the two backends, with both ends reachable from the test.
class TestLine {
 public:
  explicit TestLine(Backend backend) : backend_(backend) {
    ApplyMainPortDesign(comm);
    if (backend == Backend::kSimulated) {
      peer = std::make_shared<RecordingPeer>();
      comm.SetSimulatedPeer(peer);
      comm.SetDeviceName("sim");
    } else {
      pty = std::make_unique<PtyPair>();
      comm.SetDeviceName(pty->SlavePath());
    }
  }
  void Open() { comm.Open(); }
  // Bytes arriving at the host from the far end.
  void Feed(const std::string& bytes) {
    if (backend_ == Backend::kSimulated) {
      comm.ActiveSimulatedDevice()->InjectReceived(
          {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } else {
      pty->Send(bytes);
    }
  }
  // What the host has written (waits for want bytes on the pty).
  std::string Written(std::size_t want) {
    if (backend_ == Backend::kSimulated) return peer->Received();
    pty_written_ += pty->Collect(want > pty_written_.size() ? want - pty_written_.size() : 0);
    return pty_written_;
  }

  TComm comm;
  std::shared_ptr<RecordingPeer> peer;
  std::unique_ptr<PtyPair> pty;

 private:
  Backend backend_;
  std::string pty_written_;
};

}  // namespace zembrix::testing
