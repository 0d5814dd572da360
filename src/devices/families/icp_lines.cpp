// Line calls of the in-circuit families.
#include "devices/families/icp_lines.h"

#include "link/comm_errors.h"
#include "link/serial_port.h"

namespace zembrix {

namespace {

// Sets one line unless it already has the level. The level is remembered only once the call succeeded, so a
// failed call is made again next time.
template <typename Set>
void SetLine(std::optional<bool>& level, bool on, bool skip_unchanged, std::uint64_t& made,
             std::uint64_t& skipped, Set set) {
  if (skip_unchanged && level == on) {
    ++skipped;
    return;
  }
  ++made;
  level.reset();
  set();
  level = on;
}

TComm& Port(TComm* comm) {
  // A frame without a port behaves like one whose port is closed.
  if (comm == nullptr) throw ECommError(kPortNotOpen, -1);
  return *comm;
}

}  // namespace

void IcpLines::SetDtr(bool on) {
  SetLine(dtr_, on, skip_unchanged_, counts_.dtr, counts_.skipped, [&] { Port(comm_).SetDTR(on); });
}

void IcpLines::SetRts(bool on) {
  SetLine(rts_, on, skip_unchanged_, counts_.rts, counts_.skipped, [&] { Port(comm_).SetRTS(on); });
}

void IcpLines::SetBreak(bool on) {
  SetLine(brk_, on, skip_unchanged_, counts_.brk, counts_.skipped, [&] { Port(comm_).SetBreak(on); });
}

bool IcpLines::Cts() {
  ++counts_.cts;
  return comm_ != nullptr && comm_->ModemLine(1);
}

void IcpLines::Forget() {
  dtr_.reset();
  rts_.reset();
  brk_.reset();
}

}  // namespace zembrix
