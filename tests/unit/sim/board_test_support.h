// Talking to the simulated programmer board in tests: bytes in, the board's answer out, as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/programmer_board.h"

namespace zembrix::testing {

inline std::string Talk(ProgrammerBoard& board, std::string_view sent) {
  std::vector<std::uint8_t> reply;
  board.Receive({reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()}, reply);
  return {reply.begin(), reply.end()};
}

inline constexpr std::string_view kEtx = "\x03";

}  // namespace zembrix::testing
