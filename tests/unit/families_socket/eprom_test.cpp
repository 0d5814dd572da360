// EPROMs in the socket against the simulated programmer board: block reads and writes of 8-bit cells
// without a selector, verify and blank check, and the refused electrical erase.
#include <gtest/gtest.h>

#include "devices/errors.h"
#include "devices/families/eprom.h"
#include "devices/families/socket_family.h"
#include "devices/programmer_board_link.h"
#include "socket_rig.h"

namespace zembrix {
namespace {

using test::Line;
using test::SocketRig;
using Lines = std::vector<std::string>;
constexpr auto kEprom = BoardFamily::kEprom;

TEST(Eprom, OpeningSetsByteImageAndNoByteSwap) {
  SocketRig rig("E2732");
  EXPECT_FALSE(rig.host.swap_hex_bytes);
  EXPECT_EQ(rig.Device().Board()->FamilyCode(), "S 4");
  EXPECT_EQ(rig.code.DataCount(), 4096);
  EXPECT_FALSE(rig.code.IsWord());
}

TEST(Eprom, WriteVerifyAndBlankCheckGoThroughTheCodeArea) {
  SocketRig rig("E2716");
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_EQ(rig.As<EpromCore>().Outcome(), kDeviceIsBlank);
  EXPECT_EQ(rig.LinesOfLastRun(), Lines{"R 0000 07FF"});

  for (std::uint32_t a = 0; a < 0x800; ++a) rig.code.SetByte(a, static_cast<std::uint8_t>(a * 3));
  ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  const Lines lines = rig.LinesOfLastRun();
  ASSERT_EQ(lines.size(), 1 + 128u);
  EXPECT_EQ(lines[0], "W 0000 07FF");
  EXPECT_EQ(lines[1], "000306090C0F1215181B1E2124272A2D");
  EXPECT_EQ(rig.Board().Cell(kEprom, BoardMemory::kCode, 0x7FF), (0x7FF * 3) & 0xFF);

  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(rig.Device().Errors().empty());
  rig.code.SetByte(0x123, 0x00);
  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(rig.Device().Errors(), Lines{"EPROM   Addres: 0123  Source: 00 <> Chip: 69"});

  ASSERT_EQ(rig.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_EQ(rig.As<EpromCore>().Outcome(), "");
  ASSERT_EQ(rig.Device().Errors().size(), 11u);
  EXPECT_EQ(rig.Device().Errors()[1], "EPROM   Addres: 0001  Source: FF <> Chip: 03");
}

TEST(Eprom, EraseIsRefusedWithoutSendingAnything) {
  SocketRig rig("E27256");
  try {
    rig.Device().SelectRoutine(DeviceOperation::opErase);
    FAIL() << "erase was accepted";
  } catch (const EDeviceError& e) {
    EXPECT_STREQ(e.what(), kEpromNoErase);
  }
  EXPECT_FALSE(rig.Device().Routine());
  EXPECT_TRUE(rig.Board().ReceivedLines().empty());
}

TEST(EpromOverPty, A64KiBReadArrivesWhole) {
  SocketRig rig("E27512", Line::kPty);
  for (std::uint32_t a = 0; a < 0x10000; ++a)
    rig.Board().SetCell(kEprom, BoardMemory::kCode, a, (a >> 8) ^ a);
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), Lines{"R 0000 FFFF"});
  ASSERT_EQ(rig.code.DataCount(), 65536);
  for (std::uint32_t a = 0; a < 0x10000; ++a) ASSERT_EQ(rig.code.GetByte(a), ((a >> 8) ^ a) & 0xFF) << a;
  EXPECT_EQ(rig.observer.shown.back(), 100);
}

}  // namespace
}  // namespace zembrix
