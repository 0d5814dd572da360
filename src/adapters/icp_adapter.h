// The seam between the in-circuit families and the hardware that reaches the chip.
//
// A family speaks in its chip's terms: the levels of the chip's pins (VPP/RESET, clock, data out, power),
// the data pin read back, and bit sequences clocked the way its protocol clocks them ("clock these 32 bits
// out and give me the bits that came in"). An adapter turns that into line changes on whatever it drives:
// the serial port's modem lines one call at a time, or an FTDI chip in synchronous bit-bang mode a whole
// batch per USB transfer. Which line carries which pin, and whether it is inverted, is data (wiring.h).
//
// The interface, all of it called on the transport thread:
//
//   Open()                      claims the hardware (called when the device is opened and before each
//                               routine; a second call on an open adapter does nothing). Throws ECommError.
//   Forget()                    the lines' levels are unknown again (start of a routine): the next level
//                               asked for every pin reaches the hardware even if it looks unchanged.
//   Set(role, level)            drives one output pin; level true is the pin high (VPP applied, RESET
//                               released, clock high, data 1, power on). No role is changed by an
//                               adapter on its own.
//   DataIn()                    samples the data-in pin now.
//   Clock(sequences, answers)   clocks a batch of bit sequences back to back, in order, and stores what
//                               came in during sequences[i] in answers[i] (bits not asked for read 0).
//                               A batch is a unit the family chose (an instruction, a page, a row): an
//                               adapter that streams sends it in as few transfers as it can; every call
//                               has reached the pins when it returns, so a wait the family times on the
//                               host after it starts after the last bit.
//   Instructions(in, answers)   AVR serial programming instructions, four bytes each, as one batch (a
//                               page load, a block of reads). The default clocks each as a 32-bit
//                               BitSequence; an adapter with its own firmware (a programmer speaking
//                               STK500) may recognise the standard instructions of a batch and send them
//                               as its native messages, as long as each answer is what the chip would
//                               have sent back during that instruction.
//   TimesPageWrites()           whether the adapter's own firmware waits out a flash page's write cycle
//                               before it takes the next message (the family then sends the page and
//                               does not wait on the host). False by default.
//   Finish()                    the routine ended and the lines are idle: an adapter with its own firmware
//                               lets the chip go (leaves programming mode). The default does nothing.
//   Counts()/ResetCounts()      what reached the hardware, for the measurements.
//
// Waits between programming cycles are the family's and are timed on the host (a sleep); an adapter never
// pads its stream with pin states to make one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zembrix {

// The pins a family drives or reads. kVpp is MCLR/VPP on a PIC and RESET on an AVR.
enum class IcpRole : int { kVpp = 0, kClock, kDataOut, kDataIn, kPower };
inline constexpr int kIcpRoleCount = 5;

// How a protocol clocks one bit.
enum class BitClocking : std::uint8_t {
  // AVR serial programming (SPI mode 0), most significant bit first: the data bit is set while the clock is
  // low, the input is sampled before the rising edge, then the clock rises and falls.
  kAvrSerial,
  // PIC16 ICSP, least significant bit first: the clock rises, the data bit is set while it is high, it
  // stays high for the hold, then falls (the chip takes the bit on the falling edge). A sequence that reads
  // first releases the data out pin (sets it high) while the clock is low; a bit that is read is not driven
  // (the chip drives the shared data line) and is sampled at the end of the high phase instead.
  kPicIcsp,
};

struct BitSequence {
  BitClocking clocking = BitClocking::kAvrSerial;
  std::uint8_t count = 0;  // bits, 1..32
  std::uint32_t out = 0;   // the bits to send: bit 0 is the first sent for kPicIcsp, the last for kAvrSerial
  std::uint32_t read = 0;  // which bits are sampled, same positions as out
  // The clock-high hold: busy-wait rounds for adapters that time it on the host, microseconds for those
  // that stream pin states (which repeat the high state for at least that long).
  std::int32_t hold_rounds = 0;
  double hold_us = 0.0;
};

// An AVR serial programming instruction and the bytes whose answer is used (bit i of answer_bytes: byte
// i + 1 of the four). Bytes not asked for come back as 0.
struct AvrInstruction {
  std::array<std::uint8_t, 4> bytes{};
  std::uint8_t answer_bytes = 0;
};
inline constexpr std::uint8_t kAnswerThird = 0x4;
inline constexpr std::uint8_t kAnswerFourth = 0x8;

// The four answer bytes of an instruction, first byte in bits 31..24.
using AvrAnswer = std::uint32_t;

// The chip as a programmer with its own firmware must be told about it before programming mode (the
// others need none of it): sizes in bytes, a flash page of 0 for a chip written byte by byte.
struct IcpTarget {
  std::uint32_t flash_bytes = 0;
  std::uint32_t flash_page_bytes = 0;
  std::uint32_t eeprom_bytes = 0;
  std::uint32_t eeprom_page_bytes = 0;
  std::uint8_t fuse_bytes = 0;
  std::uint8_t lock_bytes = 1;
  bool polls = false;          // answers Poll RDY/BSY
  bool reset_disable = false;  // has an RSTDISBL fuse
  bool operator==(const IcpTarget&) const = default;
};

// What reached the hardware. Modem-line adapters count line calls; streaming adapters count transfers,
// the bytes they carried and the pin states clocked.
struct AdapterCounts {
  std::uint64_t dtr = 0, rts = 0, brk = 0;  // line calls that reached the port
  std::uint64_t cts = 0;                    // reads of an input line
  std::uint64_t skipped = 0;                // calls left out because the level was already right
  std::uint64_t transfers = 0;              // USB transfers (a write and its read back count once)
  std::uint64_t bytes_out = 0;              // pin-state bytes written
  std::uint64_t Sets() const { return dtr + rts + brk; }
  std::uint64_t Total() const { return Sets() + cts; }
};

class IcpAdapter {
 public:
  virtual ~IcpAdapter() = default;

  virtual void Open() = 0;
  virtual void Forget() = 0;
  virtual void Set(IcpRole role, bool level) = 0;
  virtual bool DataIn() = 0;
  virtual void Clock(std::span<const BitSequence> sequences, std::span<std::uint32_t> answers) = 0;
  virtual void Instructions(std::span<const AvrInstruction> in, std::span<AvrAnswer> answers);
  virtual bool TimesPageWrites() const { return false; }
  virtual void Finish() {}

  // One sequence; returns what came in.
  std::uint32_t Clock(const BitSequence& sequence);
  // One instruction; returns its four answer bytes.
  AvrAnswer Instruction(const AvrInstruction& instruction);

  const AdapterCounts& Counts() const { return counts_; }
  void ResetCounts() { counts_ = {}; }

 protected:
  AdapterCounts counts_;
};

// The 32-bit sequence that clocks an instruction, MSB first, sampling the bytes it asks for.
BitSequence AvrInstructionSequence(const AvrInstruction& instruction);

}  // namespace zembrix
