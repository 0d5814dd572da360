// The family table names each family once, and the catalogue's InitClass picks them by exact name.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/device_classes.h"
#include "devices/programmer_board_link.h"
#include "devices/progress_model.h"

namespace zembrix {
namespace {

TEST(DeviceClasses, EveryFamilyOnceWithACoreAndASimulatedFarEnd) {
  EXPECT_EQ(DeviceClasses().size(), 8u);
  for (const TConstructorType& entry : DeviceClasses()) {
    const auto count = std::count_if(DeviceClasses().begin(), DeviceClasses().end(),
                                     [&](const TConstructorType& other) { return other.Name == entry.Name; });
    EXPECT_EQ(count, 1) << entry.Name;
    EXPECT_EQ(FindDeviceClass(entry.Name), &entry);
    ASSERT_NE(entry.MakeCore, nullptr) << entry.Name;
    EXPECT_EQ(entry.Shape == FrameShape::fsInCircuit, entry.Name.ends_with("_ICP")) << entry.Name;
    EXPECT_NE(entry.Simulator, SimulatedTarget::stNone) << entry.Name;
    Workspace images;
    DeviceHost host;
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    EXPECT_NE(entry.MakeCore(host), nullptr) << entry.Name;
  }
}

TEST(DeviceClasses, InitClassIsComparedExactly) {
  DeviceCatalogue catalogue;
  catalogue.AddText(
      "[Chip Wrong]\nInitClass=TfrmAtmel_AVR_ICP\n"
      "[Chip "
      "Eprom]\nInitClass=TfrmEproms\nItemCaption=2716\nArea_1_content=EPROM|Memory\nArea_1_data=CODE,0,$7FF,"
      "8\n");
  Workspace images;
  MemoryImage& code = images.code.TransferImage();
  DeviceHost host;
  host.code = &images.code;
  host.eeprom = &images.eeprom;
  EXPECT_EQ(OpenDevice(catalogue, "Wrong", host), nullptr);
  auto device = OpenDevice(catalogue, "Eprom", host);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->Board(), nullptr);
  EXPECT_EQ(device->Board()->FamilyCode(), "S 4");
  EXPECT_EQ(code.DataCount(), 2048);
}

TEST(InProgressModel, StatusTimerAndGauge) {
  InProgressModel model(DeviceOperation::opVerify);
  EXPECT_STREQ(model.StatusText(), "Verifing");
  EXPECT_STREQ(InProgressModel(DeviceOperation::opBlankCheck).StatusText(), "Blank checking");
  model.Tick();
  EXPECT_EQ(model.TimerText(), "  0.1");
  for (int i = 0; i < 99; ++i) model.Tick();
  EXPECT_EQ(model.TimerText(), " 10.0");
  model.ShowProgress(140);
  EXPECT_EQ(model.Gauge(), 100);
  model.ResetProgress();
  EXPECT_EQ(model.Gauge(), 0);
}

}  // namespace
}  // namespace zembrix
