// The checks before a Write of a PIC configuration word: choices that leave the chip reachable only in a
// way these programmers do not offer, or lock it. They ask (the command line refuses, exit 2, unless
// --force-fuses):
// - LVP enabled makes the PGM pin (RB4 on the PIC16F628A, RB3 on the PIC16F87xA) a programming-mode input
//   that a high level from the board triggers; these programmers use high voltage and never need it.
// - In circuit, RA5/MCLR as a digital input together with the internal oscillator: the chip runs its
//   program as soon as it has power, before the adapter raises MCLR to the programming voltage, and an
//   adapter that does not switch the chip's supply cannot bring it back into programming mode.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devices/description.h"
#include "devices/operation_checks.h"

namespace zembrix {

class DeviceCore;
enum class DeviceOperation;

// The findings for the selected choices of the configuration parameters in nodes. The generated parts'
// rules (keyed by gputils' setting and choice names) ask, whatever the part:
// - LVP OFF on a part that comes with it ON: only high voltage programs the part afterwards;
// - any code protection (CP, CPD, CPB, CP0 ...) ON;
// - in circuit, MCLRE OFF (or INTMCLR) with an internal oscillator on a part that then needs high
//   voltage (no LVP setting, LVP OFF, or an MCLRE choice that also ends low-voltage entry).
// When written_areas is given, a choice only counts as brought when its area is among them.
std::vector<OperationFinding> PicConfigFindings(const TNodesData& nodes, bool in_circuit,
                                                const std::set<std::string>* written_areas = nullptr);

// Before a Write or Verify of the ID locations: the ID text (the "ID" parameter's choice, as --set or an
// edit in place gave it) must be 1 to 4 hex digits, or nothing is sent. Refused without an override.
std::vector<OperationFinding> PicIdFindings(const TNodesData& nodes);

// Appends the findings above that apply before operation on the areas ticked in core: the ID text when the
// ID locations are written or verified, the configuration choices when the configuration word is written.
void AddPicFindings(std::vector<OperationFinding>& findings, const DeviceCore& core,
                    DeviceOperation operation, bool in_circuit);

}  // namespace zembrix
