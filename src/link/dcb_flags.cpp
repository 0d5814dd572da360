// The flags word rules of the device control block.
#include "link/dcb_flags.h"

#include <array>
#include <utility>

namespace zembrix {

namespace {

// The bit each option decides, by option ordinal.
constexpr std::array<std::uint32_t, 5> kOptionBits = {kFlagParity, kFlagDsrSensitivity, kFlagTXContinueOnXoff,
                                                      kFlagErrorChar, kFlagNull};

}  // namespace

std::uint32_t ApplyFlowControl(std::uint32_t device_flags, TFlowControl flow_control) {
  switch (flow_control) {
    case fcNone:
      return kFlagBinary;
    case fcCTS:
      return device_flags | 0x2004;  // CTS output flow, RTS handshake
    case fcDTR:
      return device_flags | 0x0028;  // DSR output flow, DTR handshake
    case fcSoftware:
      return device_flags | 0x0300;  // XON/XOFF both ways
    case fcDefault:
      return device_flags;
    case fcZembrix:
      return device_flags | 0x0025;  // binary, CTS output flow, DTR handshake
  }
  return device_flags;
}

std::uint32_t ApplyOptions(std::uint32_t flags, TCommOptions options) {
  for (std::size_t i = 0; i < kOptionBits.size(); ++i) {
    if (options.Contains(static_cast<TCommOption>(i))) {
      flags |= kOptionBits[i];
    } else {
      flags &= ~kOptionBits[i];
    }
  }
  return flags;
}

std::uint32_t ComputeFlagsWord(std::uint32_t device_flags, TFlowControl flow_control, TCommOptions options) {
  return ApplyOptions(ApplyFlowControl(device_flags, flow_control), options);
}

std::uint16_t XonXoffLimit(int read_buf_size) {
  return static_cast<std::uint16_t>(read_buf_size / 4);
}

}  // namespace zembrix
