// The shipped socket catalogue: every device opens without error with the datasheet's memory sizes, and
// its parameters are consistent: the erased or factory value decodes to each parameter's first choice,
// the choices of one parameter never overlap, and a written fuse value leaves no bit to chance.
#include <gtest/gtest.h>

#include <cstdio>

#include "devices/device_classes.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "sim/chips/avr_parts.h"
#include "sim/chips/pic_parts.h"
#include "socket_rig.h"

namespace zembrix {
namespace {

struct Expected {
  const char* name;
  const char* init_class;
  std::int32_t code_bytes;
  std::int32_t eeprom_bytes;  // 0: none
};

const Expected kDevices[] = {
    {"AT90S2313", kAvrSocketClass, 2048, 128},
    {"AT90S8515", kAvrSocketClass, 8192, 512},
    {"ATmega8", kAvrSocketClass, 8192, 512},
    {"ATmega16", kAvrSocketClass, 16384, 512},
    {"ATmega32", kAvrSocketClass, 32768, 1024},
    {"ATmega8515", kAvrSocketClass, 8192, 512},
    {"PIC16C84", kPicSocketClass, 2048, 64},
    {"PIC16F84A", kPicSocketClass, 2048, 64},
    {"PIC16F628A", kPicSocketClass, 4096, 128},
    {"PIC16F876A", kPicSocketClass, 16384, 256},
    {"PIC16F877A", kPicSocketClass, 16384, 256},
    {"E2716", kEpromClass, 2048, 0},
    {"E2732", kEpromClass, 4096, 0},
    {"E2764", kEpromClass, 8192, 0},
    {"E27128", kEpromClass, 16384, 0},
    {"E27256", kEpromClass, 32768, 0},
    {"E27512", kEpromClass, 65536, 0},
};

TEST(SocketCatalogue, EveryDeviceOpensWithItsMemorySizes) {
  const DeviceCatalogue catalogue = test::ShippedCatalogue();
  for (const Expected& e : kDevices) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(catalogue.ReadString(std::string("Chip ") + e.name, "InitClass"), e.init_class);
    Workspace images;
    MemoryImage& code = images.code.TransferImage();
    MemoryImage& eeprom = images.eeprom.TransferImage();
    DeviceHost host;
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    std::optional<DescriptionError> error;
    auto device = OpenDevice(catalogue, e.name, host, &error);
    ASSERT_TRUE(device);
    EXPECT_FALSE(error.has_value()) << error->key << ": " << error->message;
    EXPECT_EQ(code.DataCount(), e.code_bytes);
    // Microcontroller program memory has word cells, EPROMs byte cells.
    EXPECT_EQ(code.IsWord(), e.init_class != std::string(kEpromClass));
    EXPECT_EQ(host.eeprom_tab_visible, e.eeprom_bytes != 0);
    if (e.eeprom_bytes != 0) {
      EXPECT_EQ(eeprom.DataCount(), e.eeprom_bytes);
    }
    if (e.init_class != std::string(kEpromClass)) {
      const auto id = device->State().FindParam("ID");
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(ChoicesOf(device->Nodes(), *id).size(), 1u);
    }
  }
}

// What each chip answers when asked who it is (datasheet signature bytes; PIC device ID without its
// revision bits): the socket devices by the table, the in-circuit ones by the chip models' part tables.
TEST(Catalogue, SignaturesAreTheDatasheets) {
  const DeviceCatalogue catalogue = test::ShippedCatalogue();
  const std::pair<const char*, const char*> socket[] = {
      {"AT90S2313", "1E9101"}, {"AT90S8515", "1E9301"},  {"ATmega8", "1E9307"},  {"ATmega16", "1E9403"},
      {"ATmega32", "1E9502"},  {"ATmega8515", "1E9306"}, {"PIC16C84", ""},       {"PIC16F84A", "0560"},
      {"PIC16F628A", "1060"},  {"PIC16F876A", "0E00"},   {"PIC16F877A", "0E20"}, {"E2716", ""},
  };
  const auto signature_of = [&](const std::string& name) {
    DeviceDescription description;
    EXPECT_FALSE(ReadDescription(catalogue, name, description).has_value()) << name;
    return description.Signature;
  };
  for (const auto& [name, signature] : socket) EXPECT_EQ(signature_of(name), signature) << name;
  for (const AvrPart& part : kAvrParts) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", part.signature[0], part.signature[1], part.signature[2]);
    EXPECT_EQ(signature_of(std::string(part.name) + "_ICP"), text) << part.name;
  }
  for (const PicPart& part : kPicParts) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", part.device_id);
    EXPECT_EQ(signature_of(std::string(part.name) + "_ICP"), text) << part.name;
  }
}

// Every parameter of an area: its choices define the same bits with distinct values.
void ExpectUnambiguous(const TNodesData& nodes, const std::string& area, PatternField field) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].IsParameter() || nodes[i].Area != area) continue;
    const auto choices = ChoicesOf(nodes, static_cast<std::int32_t>(i));
    ASSERT_FALSE(choices.empty()) << nodes[i].Caption;
    std::vector<std::uint16_t> values;
    std::uint16_t first_mask = 0;
    for (std::int32_t c : choices) {
      const TNodeData& choice = nodes[static_cast<std::size_t>(c)];
      const std::string& pattern = field == PatternField::kPattern1 ? choice.Pattern1 : choice.Pattern2;
      const std::uint16_t mask = PatternMask(0, pattern);
      if (c == choices.front()) first_mask = mask;
      EXPECT_EQ(mask, first_mask) << nodes[i].Caption << " / " << choice.Text;
      const std::uint16_t value = PatternApply(0, pattern);
      for (std::uint16_t seen : values) EXPECT_NE(seen, value) << nodes[i].Caption << " / " << choice.Text;
      values.push_back(value);
    }
  }
}

TEST(SocketCatalogue, ErasedConfigurationWordSelectsEveryFirstChoice) {
  const DeviceCatalogue catalogue = test::ShippedCatalogue();
  // The erased word, except that the parts with low-voltage programming come with it disabled.
  struct Case {
    const char* name;
    std::uint16_t word;
  };
  for (const auto [name, word] :
       {Case{"PIC16C84", 0x3FFF}, Case{"PIC16F84A", 0x3FFF}, Case{"PIC16F628A", 0x3F7F},
        Case{"PIC16F876A", 0x3F7F}, Case{"PIC16F877A", 0x3F7F}}) {
    SCOPED_TRACE(name);
    Workspace images;
    DeviceHost host;
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    auto device = OpenDevice(catalogue, name, host);
    ExpectUnambiguous(device->Nodes(), "CONFIG", PatternField::kPattern1);
    TNodesData decoded = device->Nodes();
    for (TNodeData& node : decoded) node.Selected = -1;
    DecodeParams(decoded, "CONFIG", word);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      if (decoded[i].IsParameter() && decoded[i].Area == "CONFIG") {
        EXPECT_EQ(decoded[i].Selected, static_cast<std::int32_t>(i) + 1) << decoded[i].Caption;
      }
    }
  }
}

TEST(SocketCatalogue, AvrFirstChoicesWriteTheFactoryValues) {
  const DeviceCatalogue catalogue = test::ShippedCatalogue();
  struct Case {
    const char* name;
    std::uint16_t fuses;
    std::uint16_t fuse_bits;  // bits the FUSES parameters define
  };
  for (const Case c : {Case{"AT90S2313", 0x01, 0x21}, Case{"AT90S8515", 0x01, 0x21},
                       Case{"ATmega8", 0xD9E1, 0xFFFF}, Case{"ATmega16", 0x99E1, 0xFFFF},
                       Case{"ATmega32", 0x99E1, 0xFFFF}, Case{"ATmega8515", 0xD9E1, 0xFFFF}}) {
    SCOPED_TRACE(c.name);
    Workspace images;
    DeviceHost host;
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    auto device = OpenDevice(catalogue, c.name, host);
    ExpectUnambiguous(device->Nodes(), "FUSES", PatternField::kPattern2);
    ExpectUnambiguous(device->Nodes(), "LOCKBITS", PatternField::kPattern2);
    ExpectUnambiguous(device->Nodes(), "LOCKBITS", PatternField::kPattern1);
    EXPECT_EQ(EncodeParams(device->Nodes(), "FUSES", PatternField::kPattern2), c.fuses & c.fuse_bits);
    std::uint16_t defined = 0;
    for (const TNodeData& node : device->Nodes()) {
      if (!node.IsParameter() && device->Nodes()[static_cast<std::size_t>(node.Parent)].Area == "FUSES") {
        defined = PatternMask(defined, node.Pattern2);
      }
    }
    EXPECT_EQ(defined & c.fuse_bits, c.fuse_bits);
    // An unlocked chip's byte reads all ones in the lock bits: no lock is the first choice.
    TNodesData decoded = device->Nodes();
    DecodeParams(decoded, "LOCKBITS", 0xFF);
    for (std::size_t i = 0; i < decoded.size(); ++i)
      EXPECT_EQ(decoded[i].Selected, device->Nodes()[i].Selected);
  }
}

}  // namespace
}  // namespace zembrix
