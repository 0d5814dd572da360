// The rows of the operation table.
#include "devices/operation_table.h"

#include <algorithm>

#include "text/translate.h"

namespace zembrix {
namespace {

constexpr OperationRow kOperations[] = {
    {DeviceOperation::opRead, "Read", "read", TrMark("Read the chip into image files"), TrMark("Reading"),
     0x00FF00, TrMark("Read "), nullptr, TrMark("read %s"), nullptr, OperationOutcome::kNone,
     TrMark("Nothing to read: no area is ticked. Tick the areas in the list below the parameters.")},
    {DeviceOperation::opVerify, "Verify", "verify", TrMark("Compare the chip with image files"),
     TrMark("Verifing"), 0xFFFF00, TrMark("Verified "), nullptr, TrMark("verified %s"), nullptr,
     OperationOutcome::kDifferences,
     TrMark("Nothing to verify: no area is ticked. Tick the areas in the list below the parameters.")},
    {DeviceOperation::opWrite, "Write", "write", TrMark("Program the chip from image files"),
     TrMark("Writing"), 0xFF0000, TrMark("Wrote "), nullptr, TrMark("wrote %s"), nullptr,
     OperationOutcome::kReadBack,
     TrMark("Nothing to write: no area is ticked. Tick the areas in the list below the parameters.")},
    {DeviceOperation::opErase, "Erase", "erase", TrMark("Erase the chip"), TrMark("Erasing"), 0xFF00FF,
     nullptr, TrMark("Erased the chip in %s"), nullptr, TrMark("erased"), OperationOutcome::kNone, nullptr},
    {DeviceOperation::opBlankCheck, "Blank check", "blank", TrMark("Check that the chip is erased"),
     TrMark("Blank checking"), 0xFFFFFF, TrMark("Blank check of "), nullptr, TrMark("blank check of %s"),
     nullptr, OperationOutcome::kNotBlankCells,
     TrMark("Nothing to check: no area is ticked. Tick the areas in the list below the parameters.")},
};

}  // namespace

std::span<const OperationRow> Operations() {
  return kOperations;
}

const OperationRow& OperationRowOf(DeviceOperation operation) {
  return *std::find_if(std::begin(kOperations), std::end(kOperations),
                       [operation](const OperationRow& row) { return row.operation == operation; });
}

}  // namespace zembrix
