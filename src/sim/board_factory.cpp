// The simulated board for the port "sim": switched to the device's family, sized by its areas, and kept
// in a state file when one is named.
#include "sim/board_factory.h"

#include <stdexcept>
#include <string>

#include "text/hex_digits.h"

namespace zembrix {

std::shared_ptr<ProgrammerBoard> MakeSimulatedBoard(std::string_view family_code,
                                                    const std::vector<BoardArea>& areas,
                                                    const std::filesystem::path& state_file,
                                                    std::string_view signature) {
  auto board = std::make_shared<ProgrammerBoard>();
  if (!family_code.empty()) {
    const auto family = FamilyOfCode(family_code);
    if (!family)
      throw std::invalid_argument("No simulated programmer family for '" + std::string(family_code) + "'");
    board->SelectFamily(*family);
    if (!areas.empty()) board->DescribeFamily(*family, areas);
  }
  if (!state_file.empty()) board->AttachStateFile(state_file);
  // A chip kept in the state file answers with its own signature (a foreign chip can be simulated);
  // a fresh one with the device's.
  const auto bytes = ParseSignature(signature);
  if (bytes && board->Family() != BoardFamily::kNone && !board->ChipFromStateFile(board->Family()) &&
      board->Signature(board->Family()) != *bytes)
    board->SetSignature(board->Family(), *bytes);
  // Four digits are a PIC's device ID word.
  if (signature.size() == 4 && board->Family() == BoardFamily::kPic) {
    unsigned id = 0;
    bool hex = true;
    for (char c : signature) {
      const int digit = HexDigitValue(c);
      hex = hex && digit >= 0;
      id = id << 4 | static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (hex) board->SetPicDeviceId(static_cast<std::uint16_t>(id));
  }
  return board;
}

std::optional<std::array<std::uint8_t, 3>> ParseSignature(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  std::array<std::uint8_t, 3> bytes{};
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | digit);
  }
  return bytes;
}

}  // namespace zembrix
