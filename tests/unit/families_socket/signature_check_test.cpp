// Write and Erase first ask the chip who it is: a chip that is not the chosen device stops them with both
// signatures named, unless the resolver lets the finding through; the PIC's revision bits do not count.
#include <gtest/gtest.h>

#include "devices/operation_checks.h"
#include "socket_rig.h"

namespace zembrix {
namespace {

using test::SocketRig;
using Lines = std::vector<std::string>;

struct Chip {
  const char* device;
  void (*make_other)(ProgrammerBoard&);
  const char* text;
  const char* check_line;
};

const Chip kChips[] = {
    {"ATmega8",
     [](ProgrammerBoard& b) {
       b.SetSignature(BoardFamily::kAvr, {0x1E, 0x94, 0x03});
     },
     "The chip answers with the signature 1E9403, but ATmega8 has the signature 1E9307: it is not the "
     "chosen device.",
     "R 0 0 3"},
    {"PIC16F84A", [](ProgrammerBoard& b) { b.SetPicDeviceId(0x0E20); },
     "The chip answers with the signature 0E20, but PIC16F84A has the signature 0560: it is not the chosen "
     "device.",
     "R 2006 2006 2"},
};

TEST(SignatureCheck, AnotherChipStopsWriteAndEraseUnlessLetThrough) {
  for (const Chip& chip : kChips) {
    for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opErase}) {
      SCOPED_TRACE(std::string(chip.device) + (operation == DeviceOperation::opWrite ? " write" : " erase"));
      SocketRig rig(chip.device);
      rig.Tick({"CODE"});
      rig.code.SetCellValue(0, 0x0012);
      chip.make_other(rig.Board());
      const BoardFamily family = rig.Board().Family();
      rig.Board().SetCell(family, BoardMemory::kCode, 1, 0x0000);
      std::vector<OperationFinding> asked;
      bool answer = false;
      rig.Device().SetFindingResolver([&](const OperationFinding& finding) {
        asked.push_back(finding);
        return answer;
      });

      EXPECT_EQ(rig.Run(operation), chip.text);
      EXPECT_EQ(rig.LinesOfLastRun(), Lines{chip.check_line});  // nothing written, nothing erased
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].cli_override, "--force");
      EXPECT_EQ(asked[0].question,
                operation == DeviceOperation::opWrite ? "Write it anyway?" : "Erase it anyway?");
      ASSERT_TRUE(rig.Device().LastRefusal().has_value());

      answer = true;
      EXPECT_EQ(rig.Run(operation), std::nullopt);
      EXPECT_FALSE(rig.Device().LastRefusal().has_value());
      EXPECT_GT(rig.LinesOfLastRun().size(), 1u);
      if (operation == DeviceOperation::opWrite)
        EXPECT_EQ(rig.Board().Cell(family, BoardMemory::kCode, 0), 0x0012);
      else
        EXPECT_NE(rig.Board().Cell(family, BoardMemory::kCode, 1), 0x0000);
    }
  }
}

// A programmer that cannot read the device ID: the user decides, as for another chip.
TEST(SignatureCheck, AnUnreadableDeviceIdIsAskedAbout) {
  SocketRig rig("PIC16F84A");
  rig.Board().SetPicDeviceId(std::nullopt);
  rig.Tick({"CODE"});
  rig.code.SetCellValue(0, 0x0012);
  bool answer = false;
  rig.Device().SetFindingResolver([&](const OperationFinding&) { return answer; });
  const auto refused = rig.Run(DeviceOperation::opWrite);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->rfind(
                "The programmer could not read the chip's device ID (WaitForSingleObject error: 110)", 0),
            0u)
      << *refused;
  EXPECT_EQ(rig.Board().Cell(BoardFamily::kPic, BoardMemory::kCode, 0), 0x3FFF);
  answer = true;
  EXPECT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(rig.Board().Cell(BoardFamily::kPic, BoardMemory::kCode, 0), 0x0012);
}

TEST(SignatureCheck, ThePicRevisionBitsAreNotCompared) {
  SocketRig rig("PIC16F84A");
  rig.Board().SetPicDeviceId(0x0565);  // PIC16F84A, silicon revision 5
  EXPECT_EQ(rig.Run(DeviceOperation::opErase), std::nullopt);
}

}  // namespace
}  // namespace zembrix
