// The simulated board for the port "sim": switched to the device's family, sized by its areas, and kept
// in a state file when one is named.
#include "sim/board_factory.h"

#include <stdexcept>
#include <string>

namespace zembrix {

std::shared_ptr<ProgrammerBoard> MakeSimulatedBoard(std::string_view family_code,
                                                    const std::vector<BoardArea>& areas,
                                                    const std::filesystem::path& state_file) {
  auto board = std::make_shared<ProgrammerBoard>();
  if (!family_code.empty()) {
    const auto family = FamilyOfCode(family_code);
    if (!family)
      throw std::invalid_argument("No simulated programmer family for '" + std::string(family_code) + "'");
    board->SelectFamily(*family);
    if (!areas.empty()) board->DescribeFamily(*family, areas);
  }
  if (!state_file.empty()) board->AttachStateFile(state_file);
  return board;
}

}  // namespace zembrix
