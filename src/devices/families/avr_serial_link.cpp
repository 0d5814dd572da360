// The AVR serial programming link: lines, the instruction transfer and the held instructions.
#include "devices/families/avr_serial_link.h"

#include <algorithm>
#include <utility>

namespace zembrix {

AvrSerialLink::AvrSerialLink(std::function<IcpAdapter&()> adapter, std::function<bool()> holding)
    : adapter_(std::move(adapter)), holding_(std::move(holding)) {}

void AvrSerialLink::SetDataLine(int bit) {
  Flush();
  adapter_().Set(IcpRole::kDataOut, bit != 0);
}
void AvrSerialLink::SetClockLine(bool level) {
  Flush();
  adapter_().Set(IcpRole::kClock, level);
}
void AvrSerialLink::SetResetLine(int level) {
  Flush();
  adapter_().Set(IcpRole::kVpp, level != 0);
}

void AvrSerialLink::ClockPulse() {
  SetClockLine(true);
  SetClockLine(false);
}

void AvrSerialLink::SetLinesIdle() {
  SetResetLine(0);
  SetDataLine(0);
  SetClockLine(false);
}

void AvrSerialLink::Flush() {
  if (held_.empty()) return;
  std::vector<AvrInstruction> batch;
  batch.swap(held_);
  std::vector<AvrAnswer> answers(batch.size());
  adapter_().Instructions(batch, answers);
}

std::vector<std::uint16_t> AvrSerialLink::TransferBatch(std::vector<AvrInstruction> batch) {
  const std::size_t first = held_.size();
  std::vector<AvrInstruction> all;
  all.swap(held_);
  all.insert(all.end(), batch.begin(), batch.end());
  std::vector<AvrAnswer> answers(all.size());
  adapter_().Instructions(all, answers);
  std::vector<std::uint16_t> result;
  result.reserve(batch.size());
  for (std::size_t i = first; i < answers.size(); ++i)
    result.push_back(static_cast<std::uint16_t>(answers[i] & 0xFFFF));
  return result;
}

std::uint16_t AvrSerialLink::Transfer(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                      TransferAnswer answer) {
  const AvrInstruction instruction = InstructionOf(b1, b2, b3, b4, answer);
  if (answer == TransferAnswer::kNone && holding_()) {
    held_.push_back(instruction);
    return 0;
  }
  return TransferBatch({instruction}).front();
}

AvrInstruction AvrSerialLink::InstructionOf(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                            std::uint8_t b4, TransferAnswer answer) {
  std::uint8_t answer_bytes = 0;
  if (answer == TransferAnswer::kThird || answer == TransferAnswer::kBoth) answer_bytes |= kAnswerThird;
  if (answer == TransferAnswer::kFourth || answer == TransferAnswer::kBoth) answer_bytes |= kAnswerFourth;
  return {{b1, b2, b3, b4}, answer_bytes};
}

IcpTarget AvrSerialLink::TargetOf(const TAreasData& areas) {
  IcpTarget target;
  for (const TAreaData& area : areas) {
    const std::int32_t count = std::max(0, area.EndAddr - area.StartAddr + 1);
    if (area.Kind == AreaKind::akCode)
      target.flash_bytes = static_cast<std::uint32_t>(count * (area.Width > 8 ? 2 : 1));
    if (area.Kind == AreaKind::akEeprom) target.eeprom_bytes = static_cast<std::uint32_t>(count);
    if (area.Kind == AreaKind::akFuses) ++target.fuse_bytes;
  }
  return target;
}

}  // namespace zembrix
