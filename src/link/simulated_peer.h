// What sits at the far end of a simulated serial line: the built-in programmer board, or an in-circuit
// adapter with a chip on it. The simulated backend calls it synchronously from the host's side.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zembrix {

// The host's output lines as the far end sees them.
struct HostOutputLines {
  bool dtr = false;
  bool rts = false;
  bool brk = false;  // TXD held at space
  bool operator==(const HostOutputLines&) const = default;
};

class SimulatedPeer {
 public:
  virtual ~SimulatedPeer() = default;

  // The host wrote these bytes; the peer appends what it sends back to reply (queued for the host's reads).
  virtual void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) {
    (void)bytes;
    (void)reply;
  }
  // The host has taken what was sent: a peer that goes on talking on its own appends more to reply.
  virtual void Continue(std::vector<std::uint8_t>& reply) { (void)reply; }
  // The host changed DTR, RTS or break; called once per change with the new levels of all three.
  virtual void OutputLinesChanged(const HostOutputLines& lines) { (void)lines; }
  // The levels the peer drives on the host's input lines, as kModem* bits (see serial_device.h).
  virtual std::uint32_t ModemStatus() const { return 0; }
};

}  // namespace zembrix
