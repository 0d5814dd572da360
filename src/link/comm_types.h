// The serial port's setting types (baud rate, parity, stop bits, data bits, flow control, options, events)
// with the values each member stands for on the device.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zembrix {

enum TBaudrate : int {
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000
};
inline constexpr std::array<std::uint32_t, 15> kBaudRateValues = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

enum TParity : int { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : int { sb10, sb15, sb20 };
enum TDatabits : int { da4, da5, da6, da7, da8 };
enum TFlowControl : int { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault, fcZembrix };
enum TCommOption : int { coParityCheck, coDsrSensitivity, coIgnoreXOff, coErrorChar, coNullStrip };
enum TCommEventType : int { evBreak, evCts, evDsr, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty };

inline constexpr int kBaudRateCount = 15;
inline constexpr int kParityCount = 5;
inline constexpr int kStopbitsCount = 3;
inline constexpr int kDatabitsCount = 5;
inline constexpr int kFlowControlCount = 6;

// Device values by ordinal.
constexpr std::uint32_t BaudRateValue(TBaudrate rate) {
  return kBaudRateValues.at(static_cast<int>(rate));
}
constexpr int ParityCode(TParity parity) {
  return static_cast<int>(parity);
}
constexpr int StopBitsCode(TStopbits stop_bits) {
  return static_cast<int>(stop_bits);
}
constexpr int DataBitsValue(TDatabits data_bits) {
  return static_cast<int>(data_bits) + 4;
}

// A set of enumerators of E (ordinals below 32), as the options and monitored events are kept.
template <typename E>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> members) {
    for (E member : members) Insert(member);
  }
  static constexpr EnumSet FromBits(std::uint32_t bits) {
    EnumSet set;
    set.bits_ = bits;
    return set;
  }
  constexpr bool Contains(E member) const { return (bits_ >> static_cast<int>(member)) & 1u; }
  constexpr void Insert(E member) { bits_ |= 1u << static_cast<int>(member); }
  constexpr void Erase(E member) { bits_ &= ~(1u << static_cast<int>(member)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const EnumSet&) const = default;

 private:
  std::uint32_t bits_ = 0;
};

using TCommOptions = EnumSet<TCommOption>;
using TCommEventTypes = EnumSet<TCommEventType>;

inline constexpr TCommEventTypes kAllCommEvents{evBreak, evCts,    evDsr,    evError,  evRing,
                                                evRlsd,  evRxChar, evRxFlag, evTxEmpty};

// Device event-mask bits of the monitored events.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// The mask bit of each event type, by ordinal.
inline constexpr std::array<std::uint32_t, 9> kCommEventMaskBits = {
    EV_BREAK, EV_CTS, EV_DSR, EV_ERR, EV_RING, EV_RLSD, EV_RXCHAR, EV_RXFLAG, EV_TXEMPTY};

// The OR of the mask bits of the events in the set.
constexpr std::uint32_t EventMaskOf(TCommEventTypes events) {
  std::uint32_t mask = 0;
  for (int i = 0; i < 9; ++i) {
    if (events.Contains(static_cast<TCommEventType>(i))) mask |= kCommEventMaskBits[i];
  }
  return mask;
}

}  // namespace zembrix
