// A scripted far end for protocol tests: it gathers the host's bytes into lines (ended by CR, or the single
// ETX) and answers each with whatever the test's script returns. It serves the simulated backend in
// process, or the master side of a pseudo-terminal on a thread of its own, so that the same exchanges run
// over both backends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "link/simulated_peer.h"

namespace zembrix::testing {

using Script = std::function<std::string(const std::string& line)>;

// Splits a byte stream into command lines and collects every line seen.
class LineGatherer {
 public:
  explicit LineGatherer(Script script) : script_(std::move(script)) {}
  std::string Feed(const std::uint8_t* bytes, std::size_t count) {
    std::string reply;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = static_cast<char>(bytes[i]);
      pending_ += c;
      if (c == '\r' || c == '\x03') {
        {
          std::lock_guard lock(mutex_);
          lines_.push_back(pending_);
        }
        reply += script_(pending_);
        pending_.clear();
      }
    }
    return reply;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  Script script_;
  std::string pending_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class ScriptedPeer : public SimulatedPeer {
 public:
  explicit ScriptedPeer(Script script) : gatherer_(std::move(script)) {}
  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) override {
    const std::string r = gatherer_.Feed(bytes.data(), bytes.size());
    reply.insert(reply.end(), r.begin(), r.end());
  }
  LineGatherer& Gatherer() { return gatherer_; }

 private:
  LineGatherer gatherer_;
};

// The master side of a pty served by a thread; the port opens the slave path. A reply may hold the byte
// kPause: what comes before it is sent, then the line stays quiet for 50 ms before the rest follows.
inline constexpr char kPause = '\x01';

class PtyProgrammer {
 public:
  explicit PtyProgrammer(Script script) : gatherer_(std::move(script)) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    path_ = name;
    // Keep a slave descriptor open so the master never sees a hang-up between the host's opens.
    slave_ = slave;
    thread_ = std::thread([this] { Serve(); });
  }
  ~PtyProgrammer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  const std::string& Path() const { return path_; }
  LineGatherer& Gatherer() { return gatherer_; }

 private:
  void Serve() {
    std::uint8_t buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      const std::string reply = gatherer_.Feed(buffer, static_cast<std::size_t>(n));
      std::size_t start = 0;
      while (start <= reply.size()) {
        std::size_t pause = reply.find(kPause, start);
        const std::size_t end = pause == std::string::npos ? reply.size() : pause;
        std::size_t done = start;
        while (done < end) {
          const ssize_t w = write(master_, reply.data() + done, end - done);
          if (w > 0) done += static_cast<std::size_t>(w);
        }
        if (pause == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        start = pause + 1;
      }
    }
  }
  LineGatherer gatherer_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class Backend { kSimulated, kPty };

// A port wired to a scripted programmer over the chosen backend.
class ScriptedLine {
 public:
  ScriptedLine(Backend backend, Script script) {
    if (backend == Backend::kSimulated) {
      peer_ = std::make_shared<ScriptedPeer>(std::move(script));
      comm_.SetDeviceName("sim");
      comm_.SetSimulatedPeer(peer_);
    } else {
      pty_ = std::make_unique<PtyProgrammer>(std::move(script));
      comm_.SetDeviceName(pty_->Path());
    }
    comm_.SetEventsEnabled(false);
  }
  TComm& Comm() { return comm_; }
  std::vector<std::string> Lines() const {
    return peer_ ? peer_->Gatherer().Lines() : pty_->Gatherer().Lines();
  }

 private:
  std::shared_ptr<ScriptedPeer> peer_;
  std::unique_ptr<PtyProgrammer> pty_;
  TComm comm_;
};

}  // namespace zembrix::testing
