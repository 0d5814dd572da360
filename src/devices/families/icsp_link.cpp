// The PIC16 serial programming link: lines, commands and data frames, and the held bit sequences.
#include "devices/families/icsp_link.h"

#include <utility>

namespace zembrix {

IcspLink::IcspLink(std::function<IcpAdapter&()> adapter, std::function<bool()> holding)
    : adapter_(std::move(adapter)), holding_(std::move(holding)) {}

void IcspLink::SetDataLine(int bit) {
  Flush();
  adapter_().Set(IcpRole::kDataOut, bit != 0);
}
void IcspLink::SetClockLine(bool level) {
  Flush();
  adapter_().Set(IcpRole::kClock, level);
}
void IcspLink::SetVppLine(bool on) {
  Flush();
  adapter_().Set(IcpRole::kVpp, on);
}

void IcspLink::SetLinesIdle() {
  SetVppLine(false);
  SetDataLine(0);
  SetClockLine(false);
}

void IcspLink::Flush() {
  if (held_.empty()) return;
  std::vector<BitSequence> batch;
  batch.swap(held_);
  adapter_().Clock(batch, {});
}

void IcspLink::Send(const BitSequence& sequence) {
  held_.push_back(sequence);
  if (!holding_()) Flush();
}

BitSequence IcspLink::Sequence(int bits, std::uint32_t out, std::uint32_t read) const {
  // The data changes only while the clock is high; the chip takes it on the falling edge.
  BitSequence sequence;
  sequence.clocking = BitClocking::kPicIcsp;
  sequence.count = static_cast<std::uint8_t>(bits);
  sequence.out = out;
  sequence.read = read;
  sequence.hold_rounds = ClockDelayCount;
  sequence.hold_us = kClockHighUs;
  return sequence;
}

void IcspLink::SendCommand(int command) {
  Send(Sequence(6, static_cast<std::uint32_t>(command) & 0x3F, 0));
}

void IcspLink::SendDataWord(std::uint16_t word) {
  const unsigned frame = static_cast<unsigned>(word & 0x3FFF) << 1;  // start and stop bits 0
  Send(Sequence(16, frame, 0));
}

std::uint16_t IcspLink::ReceiveDataWord(std::uint16_t mask) {
  // Whatever is held goes out first, in the same exchange; the adapter releases the data line to the chip
  // and samples it at the end of each high phase.
  std::vector<BitSequence> batch;
  batch.swap(held_);
  batch.push_back(Sequence(16, 0, 0xFFFF));
  std::vector<std::uint32_t> answers(batch.size());
  adapter_().Clock(batch, answers);
  return static_cast<std::uint16_t>((answers.back() >> 1) & mask);
}

}  // namespace zembrix
