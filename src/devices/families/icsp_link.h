// The PIC16 serial programming link through an in-circuit adapter, as the PIC16 and the enhanced
// mid-range families speak it: the clock, data and MCLR/Vpp lines, 6-bit commands and 16-bit data frames
// (start bit, 14 data bits, stop bit) least significant bit first, and the bit sequences held inside a
// routine so that an adapter that streams gets a row in one exchange.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "adapters/icp_adapter.h"

namespace zembrix {

class IcspLink {
 public:
  // adapter gives the family's adapter (made again when the port or wiring changed); holding says whether
  // a routine is running, inside which what brings nothing back may wait for the next exchange.
  IcspLink(std::function<IcpAdapter&()> adapter, std::function<bool()> holding);

  // The clock-high phase the chip needs, in microseconds.
  static constexpr double kClockHighUs = 10.0;
  // The busy-wait rounds the clock stays high (kClockHighUs), from the loop time measured at start-up.
  std::int32_t ClockDelayCount = 0;

  // Lines; each sends what is held first, so the order on the pins stays that of the calls.
  void SetDataLine(int bit);
  void SetClockLine(bool level);
  void SetVppLine(bool on);
  // MCLR/Vpp, data and clock low.
  void SetLinesIdle();

  void SendCommand(int command);
  void SendDataWord(std::uint16_t word);
  // The 14 bits of the frame the chip sends, masked with mask (the width of the area being read).
  std::uint16_t ReceiveDataWord(std::uint16_t mask);
  // Clocks `bits` bits of out (1 to 32), least significant first, held with the rest until an answer,
  // a wait or a line change.
  void SendBits(int bits, std::uint32_t out) { Send(Sequence(bits, out, 0)); }
  // Sends what is held.
  void Flush();

 private:
  void Send(const BitSequence& sequence);
  BitSequence Sequence(int bits, std::uint32_t out, std::uint32_t read) const;

  std::function<IcpAdapter&()> adapter_;
  std::function<bool()> holding_;
  std::vector<BitSequence> held_;
};

}  // namespace zembrix
