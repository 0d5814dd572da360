// What every adapter shares: instructions as bit sequences, and the single-sequence shorthands.
#include "adapters/icp_adapter.h"

#include <vector>

namespace zembrix {

BitSequence AvrInstructionSequence(const AvrInstruction& instruction) {
  BitSequence sequence;
  sequence.clocking = BitClocking::kAvrSerial;
  sequence.count = 32;
  for (std::size_t i = 0; i < 4; ++i) {
    sequence.out = sequence.out << 8 | instruction.bytes[i];
    sequence.read <<= 8;
    if (instruction.answer_bytes & (1u << i)) sequence.read |= 0xFF;
  }
  return sequence;
}

void IcpAdapter::Instructions(std::span<const AvrInstruction> in, std::span<AvrAnswer> answers) {
  std::vector<BitSequence> sequences;
  sequences.reserve(in.size());
  for (const AvrInstruction& instruction : in) sequences.push_back(AvrInstructionSequence(instruction));
  Clock(sequences, answers);
}

std::uint32_t IcpAdapter::Clock(const BitSequence& sequence) {
  std::uint32_t answer = 0;
  Clock(std::span(&sequence, 1), std::span(&answer, 1));
  return answer;
}

AvrAnswer IcpAdapter::Instruction(const AvrInstruction& instruction) {
  AvrAnswer answer = 0;
  Instructions(std::span(&instruction, 1), std::span(&answer, 1));
  return answer;
}

}  // namespace zembrix
