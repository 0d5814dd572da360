// The serial frames of the 14-bit PIC parts' programming interface as the chip takes them on its pins:
// a 6-bit command, then, for a command that moves data, a 16-bit frame (a start bit, 14 data bits, a stop
// bit) into the chip or out of it. Least significant bit first; the chip takes a bit on the clock's falling
// edge and drives a read bit from the rising edge of its clock, leaving the start and stop clocks to the
// host.
#pragma once

#include <cstdint>

namespace zembrix {

class IcspFrames {
 public:
  // What a falling edge completed.
  struct Taken {
    enum class Kind { kNothing, kCommand, kWord } kind = Kind::kNothing;
    std::uint16_t value = 0;  // the command, or the 14 bits of a word frame
  };

  // A command comes next; the chip lets go of the data line.
  void Reset() {
    frame_ = Frame::kCommand;
    bits_ = 0;
    shift_ = 0;
    driving_ = false;
  }
  // After a command: the next frame brings a word, or carries `value` out.
  void ExpectWord() { frame_ = Frame::kLoad; }
  void ExpectRead(std::uint16_t value) {
    read_value_ = value;
    frame_ = Frame::kRead;
  }

  Taken FallingEdge(bool data) {
    switch (frame_) {
      case Frame::kCommand:
        shift_ |= (data ? 1u : 0u) << bits_;
        if (++bits_ < 6) return {};
        return Finish({Taken::Kind::kCommand, static_cast<std::uint16_t>(shift_ & 0x3F)});
      case Frame::kLoad:
        shift_ |= (data ? 1u : 0u) << bits_;
        if (++bits_ < 16) return {};
        return Finish({Taken::Kind::kWord, static_cast<std::uint16_t>((shift_ >> 1) & 0x3FFF)});
      case Frame::kRead:
        if (++bits_ < 16) return {};
        driving_ = false;
        return Finish({});
    }
    return {};
  }
  void RisingEdge() {
    if (frame_ != Frame::kRead) return;
    // Clock bits_ + 1 of the read frame starts: the start and stop clocks leave PGD to the host.
    driving_ = bits_ >= 1 && bits_ <= 14;
    if (driving_) drive_level_ = (read_value_ >> (bits_ - 1)) & 1;
  }
  // The chip holds the data line low now.
  bool PullsLow() const { return driving_ && !drive_level_; }

 private:
  enum class Frame { kCommand, kLoad, kRead };
  Taken Finish(Taken taken) {
    frame_ = Frame::kCommand;
    bits_ = 0;
    shift_ = 0;
    return taken;
  }

  Frame frame_ = Frame::kCommand;
  int bits_ = 0;
  std::uint32_t shift_ = 0;
  std::uint16_t read_value_ = 0;
  bool driving_ = false;
  bool drive_level_ = true;
};

}  // namespace zembrix
