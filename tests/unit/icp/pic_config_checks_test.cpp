// The configuration choices that ask before a PIC Write: low-voltage programming enabled (in the socket and
// in circuit), and in circuit MCLR as a digital input with the internal oscillator; for the generated parts
// low-voltage programming turned off, code protection, and MCLR as an input with the internal oscillator
// where only high voltage would reach the chip again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "devices/parameters.h"
#include "devices/pic_config_checks.h"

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

// The rules of the generated parts hold for any part gputils describes: its settings and choices by name.
TEST(PicConfigChecks, GeneratedPartsAskByTheirSettingsNames) {
  struct GeneratedCase {
    const char* part;
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<std::string> rules;
    bool in_circuit = true;
    std::vector<const char*> read_from_chip = {};
  };
  const GeneratedCase cases[] = {
      {"PIC12F675", {}, {}},
      {"PIC12F675", {{"MCLRE", "OFF"}, {"FOSC", "INTRCIO"}}, {"config-mclre-intosc"}},
      {"PIC12F675", {{"MCLRE", "OFF"}, {"FOSC", "INTRCCLK"}}, {"config-mclre-intosc"}},
      {"PIC12F675", {{"MCLRE", "OFF"}, {"FOSC", "XT"}}, {}},
      {"PIC12F675", {{"MCLRE", "OFF"}, {"FOSC", "INTRCIO"}}, {}, false},
      {"PIC12F675", {{"MCLRE", "OFF"}, {"FOSC", "INTRCIO"}}, {}, true, {"MCLRE", "FOSC"}},
      {"PIC12F675", {{"CP", "ON"}}, {"config-code-protect"}},
      {"PIC16F1829", {}, {}},
      {"PIC16F1829", {{"LVP", "OFF"}}, {"config-lvp-off"}},
      {"PIC16F1829", {{"LVP", "OFF"}}, {}, true, {"LVP"}},
      // With low-voltage programming on, MCLR stays MCLR whatever MCLRE says.
      {"PIC16F1829", {{"MCLRE", "OFF"}, {"FOSC", "INTOSC"}}, {}},
      {"PIC16F1829",
       {{"MCLRE", "OFF"}, {"FOSC", "INTOSC"}, {"LVP", "OFF"}},
       {"config-lvp-off", "config-mclre-intosc"}},
      {"PIC16F1829", {{"MCLRE", "OFF"}, {"FOSC", "INTOSC"}, {"LVP", "OFF"}}, {"config-lvp-off"}, false},
      {"PIC16F1829", {{"CP", "ON"}, {"CPD", "ON"}}, {"config-code-protect"}},
      {"PIC16F1459", {{"CP", "ON"}}, {"config-code-protect"}},
      {"PIC18F25K22", {{"CP0", "ON"}, {"CPB", "ON"}}, {"config-code-protect"}},
      {"PIC18F25K22", {{"LVP", "OFF"}}, {"config-lvp-off"}},
      // The K22 take the low-voltage key only with MCLRE 1.
      {"PIC18F25K22", {{"MCLRE", "INTMCLR"}, {"FOSC", "INTIO67"}}, {"config-mclre-intosc"}},
      {"PIC18F25K22", {{"MCLRE", "INTMCLR"}, {"FOSC", "HSHP"}}, {}},
      {"PIC18F14K22", {{"MCLRE", "OFF"}, {"FOSC", "IRC"}}, {}},
      {"PIC18F14K22",
       {{"MCLRE", "OFF"}, {"FOSC", "IRC"}, {"LVP", "OFF"}},
       {"config-lvp-off", "config-mclre-intosc"}},
      {"PIC18F45K50",
       {{"MCLRE", "OFF"}, {"FOSC", "INTOSCIO"}, {"LVP", "OFF"}},
       {"config-lvp-off", "config-mclre-intosc"}},
  };
  DeviceCatalogue catalogue;
  std::ifstream in(ZEMBRIX_DESCRIBED_PICS);
  std::ostringstream text;
  text << in.rdbuf();
  catalogue.AddText(text.str());
  for (const GeneratedCase& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.settings.size()) +
                 (c.in_circuit ? "" : " socket"));
    DeviceDescription d;
    ASSERT_FALSE(ReadDescription(catalogue, c.part, d));
    for (const auto& [key, choice] : c.settings) {
      const auto param = FindParam(d.Nodes, key);
      ASSERT_TRUE(param) << key;
      bool found = false;
      for (std::int32_t k : ChoicesOf(d.Nodes, *param))
        if (ChoiceName(d.Nodes[static_cast<std::size_t>(k)].Text) == choice) {
          ChooseChoice(d.Nodes, *param, k);
          found = true;
        }
      ASSERT_TRUE(found) << key << "=" << choice;
    }
    for (const char* key : c.read_from_chip) MarkRead(d.Nodes, *FindParam(d.Nodes, key));
    std::vector<std::string> rules;
    for (const OperationFinding& f : PicConfigFindings(d.Nodes, c.in_circuit)) {
      EXPECT_EQ(f.cli_override, "--force-fuses");
      rules.push_back(f.rule);
      if (f.rule == "config-code-protect") {
        EXPECT_NE(f.text.find(c.settings.front().first), std::string::npos);
      }
    }
    EXPECT_EQ(rules, c.rules);
  }
}

}  // namespace
}  // namespace zembrix
