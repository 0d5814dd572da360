// The adapter's lines as the in-circuit families drive them: DTR, RTS and the break state set through the
// port component and CTS read back. A call that would not change a line's level is skipped (each one is a
// system call on a real port, and the electrical sequence is the same without it); the levels are
// forgotten at the start of every routine, so that its first call of each line always reaches the port.
// The calls are counted, made and skipped, for the measurements.
#pragma once

#include <cstdint>
#include <optional>

namespace zembrix {

class TComm;

struct IcpLineCounts {
  std::uint64_t dtr = 0, rts = 0, brk = 0;  // calls that reached the port
  std::uint64_t cts = 0;                    // reads of CTS
  std::uint64_t skipped = 0;                // calls left out because the level was already right
  std::uint64_t Sets() const { return dtr + rts + brk; }
  std::uint64_t Total() const { return Sets() + cts; }
};

class IcpLines {
 public:
  explicit IcpLines(TComm* const& comm) : comm_(comm) {}

  void SetDtr(bool on);
  void SetRts(bool on);
  void SetBreak(bool on);
  // CTS through ModemLine(1); false on a closed port.
  bool Cts();

  // The levels are unknown again (start of a routine, port opened).
  void Forget();
  // With false every call reaches the port (for comparing the cost).
  void SetSkipUnchanged(bool skip) { skip_unchanged_ = skip; }

  const IcpLineCounts& Counts() const { return counts_; }
  void ResetCounts() { counts_ = {}; }

 private:
  TComm* const& comm_;
  std::optional<bool> dtr_, rts_, brk_;
  bool skip_unchanged_ = true;
  IcpLineCounts counts_;
};

}  // namespace zembrix
