// Makes the chip on the in-circuit adapter for the port "sim" (CLI and window) when the opened device
// belongs to an in-circuit family:
//
//   std::shared_ptr<InCircuitChip> chip =
//       MakeInCircuitChip(device->... InitClass, device->DeviceName, device->Areas(), "/tmp/chip.state");
//   if (chip) comm.SetSimulatedPeer(chip);   // nullptr: not an in-circuit family (use the board instead)
//
// init_class: "TfrmMICROCHIP_PIC_ICP" gives a PIC16 ICSP model, "TfrmATMEL_AVR_ICP" an AVR serial
//   programming model; any other class gives nullptr.
// device_name: the catalogue's name; "PIC16F84A_ICP" (or "PIC16F84A") picks that part's datasheet model.
//   A name that is no known part throws std::runtime_error naming it: a made-up chip would answer as no
//   real part does.
// areas: the device's areas; the CODE and EEPROM areas size the chip's memories (the catalogue's sizes win
//   over the part's; without such an area the part keeps its own size).
// state_file: empty for none. An existing file is loaded (one that cannot be read or parsed, or that holds
//   another part, throws std::runtime_error); a missing one starts an erased chip. The memories are written
//   back by chip->SaveAttachedState() (throws on failure) and, when the last owner lets the chip go, once
//   more (a failure there is ignored).
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "devices/description.h"
#include "devices/device_classes.h"
#include "sim/chips/in_circuit_chip.h"

namespace zembrix {

bool IsInCircuitFamily(std::string_view init_class);
// Whether the family table's simulated target is a chip on the in-circuit adapter.
bool IsInCircuitTarget(SimulatedTarget target);

std::shared_ptr<InCircuitChip> MakeInCircuitChip(std::string_view init_class, std::string_view device_name,
                                                 const std::vector<TAreaData>& areas = {},
                                                 const std::filesystem::path& state_file = {});
// The same for the family table's target (nullptr for a target that is no in-circuit chip).
std::shared_ptr<InCircuitChip> MakeInCircuitChip(SimulatedTarget target, std::string_view device_name,
                                                 const std::vector<TAreaData>& areas = {},
                                                 const std::filesystem::path& state_file = {});

}  // namespace zembrix
