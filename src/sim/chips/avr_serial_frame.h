// The AVR serial programming interface as the chip sees it, shared by the AVR chip models: the adapter's
// pins (SCK = RTS, MOSI = DTR, RESET = TXD through the break state, break on pulls RESET low; MISO = CTS)
// and the 32-bit instruction frame, shifted in on rising SCK edges, most significant bit first, while the
// chip shifts its answer out on MISO.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "link/simulated_peer.h"

namespace zembrix {

// What one change of the host's lines means to the chip.
struct AvrPinEdges {
  bool reset_edge = false;  // RESET changed level
  bool reset_low = false;   // RESET is low now
  bool sck_rose = false;
  bool sck_fell = false;
};

inline AvrPinEdges DecodeAvrPins(const HostOutputLines& before, const HostOutputLines& after) {
  return {after.brk != before.brk, after.brk, after.rts && !before.rts, !after.rts && before.rts};
}

class AvrSerialFrame {
 public:
  static constexpr int kBits = 32;

  // Empties the frame; start counts bits taken as already received (a chip that slipped clock pulses).
  void Restart(int start = 0) {
    bytes_ = {};
    position_ = start % kBits;
  }

  // Takes the MOSI level of one rising SCK edge; true when that completed the frame (the caller acts on
  // it, then restarts).
  bool ShiftIn(bool mosi) {
    std::uint8_t& byte = bytes_[static_cast<std::size_t>(position_ / 8)];
    byte = static_cast<std::uint8_t>((byte << 1) | (mosi ? 1 : 0));
    return ++position_ == kBits;
  }

  // Byte i (0 to 3) as far as it has been received.
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  // The byte of the frame being received now (0 to 3).
  int ByteIndex() const { return position_ / 8; }
  // The MISO level for the current bit when the chip sends out during this byte.
  bool MisoBit(std::uint8_t out) const { return (out >> (7 - position_ % 8)) & 1; }

  // What the chip sends back during byte byte_index where that is not the instruction's data: nothing
  // during byte 1; before programming is enabled 0x53 during the third byte of a Programming Enable
  // received in step and nothing otherwise (a chip out of step answers nothing); once enabled the byte
  // received before during bytes 2 and 3. Empty for byte 4 of an enabled chip, the data byte.
  std::optional<std::uint8_t> Echo(int byte_index, bool enabled) const {
    if (byte_index == 0) return 0x00;
    if (!enabled) return byte_index == 2 && bytes_[0] == 0xAC && bytes_[1] == 0x53 ? 0x53 : 0x00;
    if (byte_index < 3) return bytes_[static_cast<std::size_t>(byte_index - 1)];
    return std::nullopt;
  }

 private:
  std::array<std::uint8_t, 4> bytes_{};
  int position_ = 0;  // bits of the current frame received
};

}  // namespace zembrix
