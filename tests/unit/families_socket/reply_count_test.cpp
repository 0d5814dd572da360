// Block reads of every socket family against a board that loses or repeats one data line of a reply:
// Read, Verify and Blank check must end with the wrong-answer text and both counts, never with a shifted
// image, a list of invented differences or "Device is blank".
#include <gtest/gtest.h>

#include "devices/errors.h"
#include "devices/families/socket_family.h"
#include "socket_rig.h"

namespace zembrix {
namespace {

using test::SocketRig;

struct Family {
  const char* device;
  BoardFamily family;
  std::uint32_t second_line_cell;  // the first cell of the reply's second data line
};

constexpr Family kFamilies[] = {
    {"AT90S2313", BoardFamily::kAvr, 8},
    {"PIC16F84A", BoardFamily::kPic, 8},
    {"E2716", BoardFamily::kEprom, 16},
};

TEST(ReplyCount, ALostOrRepeatedLineEndsEveryReadOfEveryFamily) {
  struct Fault {
    BoardFaults faults;
    const char* second_line;
  };
  const Fault faults[] = {
      {{.drop_sent_line = 2}, "The programmer sent 2032 values where 2048 were asked for."},
      {{.repeat_sent_line = 2}, "The programmer sent 2064 values where 2048 were asked for."},
  };
  for (const Family& family : kFamilies) {
    SocketRig rig(family.device);
    rig.Tick({"CODE"});
    // Not blank only in the line that goes missing: a shifted reply would look blank.
    rig.Board().SetCell(family.family, BoardMemory::kCode, family.second_line_cell, 0x12);
    ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt) << family.device;
    const std::vector<std::uint8_t> chip = rig.code.Bytes();
    for (const Fault& fault : faults) {
      for (DeviceOperation operation :
           {DeviceOperation::opRead, DeviceOperation::opVerify, DeviceOperation::opBlankCheck}) {
        SCOPED_TRACE(std::string(family.device) + " " + fault.second_line + " op " +
                     std::to_string(static_cast<int>(operation)));
        rig.Board().SetFaults(fault.faults);
        EXPECT_EQ(rig.Run(operation), std::string(kNotValidAnswer) + "\n" + fault.second_line);
        EXPECT_TRUE(rig.Device().Errors().empty());
        EXPECT_TRUE(rig.As<SocketFamilyCore>().Outcome().empty());
        rig.code.SetStore(chip);
      }
    }
    rig.Board().SetFaults({});
    EXPECT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
    EXPECT_TRUE(rig.Device().Errors().empty());
  }
}

// A lost and a repeated line in one reply keep the count right; the line numbers show the shift.
TEST(ReplyCount, ALostAndARepeatedLineInOneReplyEndEveryRead) {
  for (const Family& family : kFamilies) {
    SocketRig rig(family.device);
    rig.Tick({"CODE"});
    rig.Board().SetCell(family.family, BoardMemory::kCode, 4 * family.second_line_cell, 0x12);
    for (DeviceOperation operation :
         {DeviceOperation::opRead, DeviceOperation::opVerify, DeviceOperation::opBlankCheck}) {
      SCOPED_TRACE(std::string(family.device) + " op " + std::to_string(static_cast<int>(operation)));
      rig.Board().SetFaults({.drop_sent_line = 5, .repeat_sent_line = 10});
      const auto error = rig.Run(operation);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->substr(0, error->find('\n')), kNotValidAnswer);
      EXPECT_NE(error->find(" where "), std::string::npos) << *error;
      EXPECT_NE(error->find("was due"), std::string::npos) << *error;
      EXPECT_TRUE(rig.Device().Errors().empty());
      EXPECT_TRUE(rig.As<SocketFamilyCore>().Outcome().empty());
    }
  }
}

// A reply that never ends: more values than asked end it at once; noise ends it at the reply time-out.
TEST(ReplyCount, EndlessRepliesEnd) {
  for (const Family& family : kFamilies) {
    SocketRig rig(family.device);
    rig.Tick({"CODE"});
    rig.comm.SetReplyTimeoutMs(300);
    rig.Board().SetFaults({.endless_reply = true});
    auto error = rig.Run(DeviceOperation::opRead);
    ASSERT_TRUE(error.has_value()) << family.device;
    EXPECT_NE(error->find("went on sending after the"), std::string::npos) << *error;
    rig.Board().SetFaults({.noise_reply = true});
    error = rig.Run(DeviceOperation::opBlankCheck);
    ASSERT_TRUE(error.has_value()) << family.device;
    EXPECT_EQ(error->substr(0, error->find('\n')), kNotValidAnswer) << *error;
  }
}

// The PIC's configuration word is read into a buffer: one value pair too many is as wrong as one too few.
TEST(ReplyCount, BufferReadsAreCountedToo) {
  SocketRig rig("PIC16F84A");
  rig.Tick({"CONFIG"});
  for (const BoardFaults& faults : {BoardFaults{.drop_sent_line = 1}, BoardFaults{.repeat_sent_line = 1}}) {
    rig.Board().SetFaults(faults);
    const auto error = rig.Run(DeviceOperation::opRead);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->substr(0, error->find('\n')), kNotValidAnswer);
    EXPECT_NE(error->find(" where 2 were asked for."), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace zembrix
