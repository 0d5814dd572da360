// The flags word of the device control block: its bits, the flow-control modes and options applied to it,
// and the XON/XOFF limits derived from the input buffer size. Pure functions, so each rule is checked by
// value.
#pragma once

#include <cstdint>

#include "link/comm_types.h"

namespace zembrix {

inline constexpr std::uint32_t kFlagBinary = 0x0001;
inline constexpr std::uint32_t kFlagParity = 0x0002;
inline constexpr std::uint32_t kFlagOutxCtsFlow = 0x0004;
inline constexpr std::uint32_t kFlagOutxDsrFlow = 0x0008;
inline constexpr std::uint32_t kFlagDtrControl = 0x0030;  // 0 disable, 1 enable, 2 handshake
inline constexpr int kDtrControlShift = 4;
inline constexpr std::uint32_t kFlagDsrSensitivity = 0x0040;
inline constexpr std::uint32_t kFlagTXContinueOnXoff = 0x0080;
inline constexpr std::uint32_t kFlagOutX = 0x0100;
inline constexpr std::uint32_t kFlagInX = 0x0200;
inline constexpr std::uint32_t kFlagErrorChar = 0x0400;
inline constexpr std::uint32_t kFlagNull = 0x0800;
inline constexpr std::uint32_t kFlagRtsControl = 0x3000;  // 0 disable, 1 enable, 2 handshake, 3 toggle
inline constexpr int kRtsControlShift = 12;
inline constexpr std::uint32_t kFlagAbortOnError = 0x4000;

// The flow-control mode applied to the flags word as the device reports it.
std::uint32_t ApplyFlowControl(std::uint32_t device_flags, TFlowControl flow_control);

// Each present option sets its bit, each absent one clears it.
std::uint32_t ApplyOptions(std::uint32_t flags, TCommOptions options);

// The flags word written to the device: flow control first, then the five option bits.
std::uint32_t ComputeFlagsWord(std::uint32_t device_flags, TFlowControl flow_control, TCommOptions options);

// XonLim and XoffLim: a quarter of the input buffer size (both are 16-bit fields).
std::uint16_t XonXoffLimit(int read_buf_size);

constexpr int DtrControlOf(std::uint32_t flags) {
  return static_cast<int>((flags & kFlagDtrControl) >> kDtrControlShift);
}
constexpr int RtsControlOf(std::uint32_t flags) {
  return static_cast<int>((flags & kFlagRtsControl) >> kRtsControlShift);
}

}  // namespace zembrix
