// The configuration choices that ask before a PIC Write: low-voltage programming enabled (in the socket and
// in circuit), and in circuit MCLR as a digital input with the internal oscillator.
#include <gtest/gtest.h>

#include "devices/families/pic.h"
#include "devices/families/pic_icp.h"
#include "icp_fixture.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

using Pic = icp_test::OpenedDevice<PicIcpCore, Pic16IcspChip>;

struct Case {
  const char* device;
  std::vector<std::pair<const char*, const char*>> settings;
  std::vector<std::string> rules;
  // Keys whose value stands as a Read found it on the chip: a Write that keeps it brings no new risk.
  std::vector<const char*> read_from_chip = {};
};

std::vector<std::string> Rules(const DeviceCore& device) {
  std::vector<std::string> rules;
  for (const OperationFinding& f : device.FindingsBefore(DeviceOperation::opWrite)) {
    EXPECT_EQ(f.kind, FindingKind::kAsk);
    EXPECT_EQ(f.cli_override, "--force-fuses");
    rules.push_back(f.rule);
  }
  return rules;
}

TEST(PicConfigChecks, InCircuit) {
  const Case cases[] = {
      {"PIC16F628A_ICP", {}, {}},
      {"PIC16F628A_ICP", {{"LVP", "Enabled"}}, {"config-lvp"}},
      {"PIC16F877A_ICP", {{"LVP", "Enabled"}}, {"config-lvp"}},
      {"PIC16F628A_ICP", {{"MCLRE", "Digital input"}}, {}},
      {"PIC16F628A_ICP", {{"FOSC", "INTOSC, I/O on RA6"}}, {}},
      {"PIC16F628A_ICP",
       {{"MCLRE", "Digital input"}, {"FOSC", "INTOSC, I/O on RA6"}},
       {"config-mclre-intosc"}},
      {"PIC16F628A_ICP",
       {{"MCLRE", "Digital input"}, {"FOSC", "INTOSC, CLKOUT on RA6"}, {"LVP", "Enabled"}},
       {"config-lvp", "config-mclre-intosc"}},
      {"PIC16F628A_ICP", {{"MCLRE", "Digital input"}, {"FOSC", "XT"}}, {}},
      {"PIC16F628A_ICP", {{"LVP", "Enabled"}}, {}, {"LVP"}},
      {"PIC16F628A_ICP", {{"MCLRE", "Digital input"}, {"FOSC", "INTOSC, I/O on RA6"}}, {}, {"MCLRE", "FOSC"}},
      {"PIC16F628A_ICP",
       {{"MCLRE", "Digital input"}, {"FOSC", "INTOSC, I/O on RA6"}},
       {"config-mclre-intosc"},
       {"MCLRE"}},
  };
  const std::string catalogue = icp_test::ShippedCatalogue("icp_pic.chp");
  for (const Case& c : cases) {
    Pic pic(catalogue, c.device);
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.settings.size()));
    pic.Tick({"CONFIG"});
    for (const auto& [key, choice] : c.settings) pic.Select(key, choice);
    for (const char* key : c.read_from_chip)
      pic.device->State().ChangeNodes(
          [&](TNodesData& nodes) { MarkRead(nodes, *pic.device->State().FindParam(key)); });
    EXPECT_EQ(Rules(*pic.device), c.rules);
    // Only a Write of the configuration word asks.
    pic.Tick({"CODE"});
    EXPECT_TRUE(Rules(*pic.device).empty());
  }
}

TEST(PicConfigChecks, InTheSocketOnlyLowVoltageProgrammingAsks) {
  DeviceCatalogue catalogue;
  catalogue.AddText(icp_test::ShippedCatalogue("pic_socket.chp"));
  Workspace images;
  DeviceHost host;
  host.code = &images.code;
  host.eeprom = &images.eeprom;
  auto device = OpenDevice(catalogue, "PIC16F628A", host);
  ASSERT_NE(device, nullptr);
  for (std::size_t i = 0; i < device->Areas().size(); ++i)
    device->State().SetAreaTicked(i, device->Areas()[i].Kind == AreaKind::akConfig);
  ASSERT_TRUE(device->State().SetParamByChoiceText("MCLRE", "Digital input, MCLR tied to VDD"));
  ASSERT_TRUE(device->State().SetParamByChoiceText("FOSC", "4"));
  EXPECT_TRUE(Rules(*device).empty());
  ASSERT_TRUE(device->State().SetParamByChoiceText("LVP", "Enabled (RB4/PGM is PGM)"));
  EXPECT_EQ(Rules(*device), (std::vector<std::string>{"config-lvp"}));
}

}  // namespace
}  // namespace zembrix
