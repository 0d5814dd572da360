// The AVR serial programming link through an in-circuit adapter, as both AVR families (the AT90S parts
// and the page-mode parts) speak it: the RESET, SCK and MOSI lines and MISO, the four-byte instruction
// with the bytes whose answer is read, and the instructions held inside a routine so that an adapter that
// streams gets a page or a block in one exchange.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "adapters/icp_adapter.h"
#include "devices/description.h"
#include "text/translate.h"

namespace zembrix {

// Programming Enable never got its answer: no chip on the lines, or one that is not in step.
inline constexpr const char* kNotAnswerFromDevice = TrMark("Is not answer from device!");

// The bytes of an instruction whose answer is used: MISO is read only while they are sent (no other line
// changes; on a real port each read is one call less).
enum class TransferAnswer { kNone, kThird, kFourth, kBoth };

class AvrSerialLink {
 public:
  // adapter gives the family's adapter (made again when the port or wiring changed); holding says whether
  // a routine is running, inside which what brings nothing back may wait for the next exchange.
  AvrSerialLink(std::function<IcpAdapter&()> adapter, std::function<bool()> holding);

  // Lines; each sends what is held first, so the order on the pins stays that of the calls.
  void SetDataLine(int bit);
  void SetClockLine(bool level);
  void SetResetLine(int level);
  void ClockPulse();
  // RESET, MOSI and SCK low.
  void SetLinesIdle();

  // Returns the bits received during bytes 3 (high byte) and 4 (low byte); bits of a byte whose answer is
  // not asked for read as 0. An instruction without an answer is held while holding() is true.
  std::uint16_t Transfer(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                         TransferAnswer answer = TransferAnswer::kBoth);
  // Sends what is held and then the batch (a page of reads, say) in one exchange; returns the answers of
  // the batch's instructions as Transfer does.
  std::vector<std::uint16_t> TransferBatch(std::vector<AvrInstruction> batch);
  // Sends what is held.
  void Flush();

  // The instruction as the adapter takes it (for batches of instructions).
  static AvrInstruction InstructionOf(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                      TransferAnswer answer);
  // The flash, EEPROM and fuse sizes of the areas, as an adapter with its own firmware needs them.
  static IcpTarget TargetOf(const TAreasData& areas);

 private:
  std::function<IcpAdapter&()> adapter_;
  std::function<bool()> holding_;
  std::vector<AvrInstruction> held_;
};

}  // namespace zembrix
