// Makes the simulated programmer board for the port "sim" of the CLI and the window.
//
//   auto board = MakeSimulatedBoard("S 3", areas, "/tmp/chip.state");
//   comm.SetSimulatedPeer(board);
//
// family_code: the device's family selection text ("S 2" PIC, "S 3" AVR, "S 4" EPROM); the board starts
//   switched to that family (the host's detection selects it again, which changes nothing). Empty: the
//   board waits for a family selection. Anything else throws std::invalid_argument.
// areas: the opened device's areas; they fix the cell widths and address ranges of that family's memories
//   (addresses outside them are answered with an error). Empty: memories grow with the addresses used.
// state_file: empty for none. An existing file is loaded (a file that cannot be read or parsed throws
//   std::runtime_error and is left alone); a missing one starts an erased chip. The memories are saved
//   back to it, atomically, by ProgrammerBoard::SaveState() (which throws on failure) and, if they changed
//   since, when the board is destroyed (where a failure can only be ignored).
// signature: six hex digits for the chip's signature bytes (what "R 0 0 3" answers; the catalogue's
//   text of the device's "ID" parameter holds them for an AVR), applied after the state file. Empty, or
//   anything but six hex digits: the state file's signature or the family's sample one. Four hex digits on
//   a PIC board: the device ID word the board answers at 0x2006 (the catalogue's Signature of a PIC).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/board_types.h"
#include "sim/programmer_board.h"

namespace zembrix {

std::shared_ptr<ProgrammerBoard> MakeSimulatedBoard(std::string_view family_code,
                                                    const std::vector<BoardArea>& areas = {},
                                                    const std::filesystem::path& state_file = {},
                                                    std::string_view signature = {});

// Six hex digits as three signature bytes; nullopt for anything else.
std::optional<std::array<std::uint8_t, 3>> ParseSignature(std::string_view text);

}  // namespace zembrix
