// The shipped in-circuit catalogue: every device opens without an error, belongs to its family, and its
// memories match the chip it names.
#include <gtest/gtest.h>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "devices/device_menu.h"
#include "devices/parameters.h"
#include "icp_fixture.h"
#include "sim/chips/avr_parts.h"
#include "sim/chips/device_simulator.h"
#include "sim/chips/pic_parts.h"

namespace zembrix {
namespace {

std::int32_t Cells(const DeviceDescription& d, const char* type) {
  for (const TAreaData& area : d.Areas)
    if (area.AreaType == type) return area.EndAddr - area.StartAddr + 1;
  return 0;
}

TEST(IcpCatalogue, EveryDeviceReadsCleanlyAndMatchesItsPart) {
  DeviceCatalogue catalogue;
  catalogue.AddText(icp_test::ShippedCatalogue("icp_pic.chp"), "icp_pic.chp");
  catalogue.AddText(icp_test::ShippedCatalogue("icp_avr.chp"), "icp_avr.chp");
  int pics = 0, avrs = 0;
  for (const std::string& section : catalogue.SectionNames()) {
    const std::string name = section.substr(5);
    DeviceDescription d;
    const auto error = ReadDescription(catalogue, name, d);
    ASSERT_FALSE(error) << name << " " << error->key << ": " << error->message;
    const std::string part = name.substr(0, name.size() - 4);
    EXPECT_EQ(name.substr(part.size()), "_ICP");
    if (auto pic = FindPicPart(part)) {
      ++pics;
      EXPECT_EQ(d.InitClass, "TfrmMICROCHIP_PIC_ICP") << name;
      EXPECT_EQ(Cells(d, "CODE"), pic->code_words) << name;
      EXPECT_EQ(Cells(d, "EEPROM"), pic->eeprom_bytes) << name;
      // The configuration choices as shipped (the first of each) encode the erased word, but for
      // low-voltage programming, which they disable.
      const bool lvp = FindParam(d.Nodes, "LVP").has_value();
      EXPECT_EQ(EncodeParams(d.Nodes, "CONFIG"), lvp ? 0x3F7F : 0x3FFF) << name;
    } else if (auto avr = FindAvrPart(part)) {
      ++avrs;
      EXPECT_EQ(d.InitClass, "TfrmATMEL_AVR_ICP") << name;
      EXPECT_EQ(Cells(d, "CODE"), avr->flash_words) << name;
      EXPECT_EQ(Cells(d, "EEPROM"), avr->eeprom_bytes) << name;
      EXPECT_EQ(Cells(d, "FUSES") != 0, avr->lock_read != AvrLockRead::kNone) << name;
      EXPECT_EQ(EncodeParams(d.Nodes, "LOCKBITS", PatternField::kPattern2), 0xFF) << name;
    } else {
      ADD_FAILURE() << "no chip model for " << name;
    }
  }
  EXPECT_EQ(pics, 5);
  EXPECT_EQ(avrs, 5);
}

// Every device of the shipped catalogue loads without a catalogue error and has a simulated far end of
// its own: the board for the socket families, the part's own chip model for the in-circuit ones.
TEST(ShippedCatalogue, EveryDeviceLoadsCleanlyAndIsSimulated) {
  const LoadedCatalogue loaded = LoadDeviceCatalogue({ZEMBRIX_CATALOGUE_DIR});
  EXPECT_TRUE(loaded.errors.empty()) << FormatCatalogueErrors(loaded.errors);
  const std::vector<MenuListing> devices = ListDeviceEntries(loaded.menu);
  EXPECT_GT(devices.size(), 40u);
  for (const MenuListing& listing : devices) {
    DeviceDescription description;
    ASSERT_FALSE(ReadDescription(loaded.catalogue, listing.entry->Name, description)) << listing.entry->Name;
    DeviceSimulator simulator;
    ASSERT_NO_THROW(simulator = MakeDeviceSimulator(description)) << listing.entry->Name;
    EXPECT_NE(simulator.Peer(), nullptr) << listing.entry->Name;
  }
}

}  // namespace
}  // namespace zembrix

namespace zembrix {
namespace {

// The clock choices name what the parts' datasheets allow: the 0.4 to 0.9 MHz range is for ceramic
// resonators only, and the 16F628A's FOSC 111 is its RC oscillator (ER belongs to the 16F628 without A).
TEST(IcpCatalogue, ClockChoicesNameWhatThePartAllows) {
  DeviceCatalogue catalogue;
  catalogue.AddText(icp_test::ShippedCatalogue("icp_avr_page.chp"), "icp_avr_page.chp");
  catalogue.AddText(icp_test::ShippedCatalogue("icp_pic.chp"), "icp_pic.chp");
  int slow_choices = 0;
  for (const std::string& section : catalogue.SectionNames()) {
    DeviceDescription d;
    ASSERT_FALSE(ReadDescription(catalogue, section.substr(5), d));
    for (const TNodeData& node : d.Nodes) {
      if (node.Text.find("0.4 to 0.9 MHz") != std::string::npos) {
        ++slow_choices;
        EXPECT_EQ(node.Text.find("rystal"), std::string::npos) << section << ": " << node.Text;
        EXPECT_NE(node.Text.find("eramic resonator"), std::string::npos) << section << ": " << node.Text;
      }
      EXPECT_EQ(node.Text.find("ER "), std::string::npos) << section << ": " << node.Text;
    }
  }
  EXPECT_GT(slow_choices, 0);
}

}  // namespace
}  // namespace zembrix
