// Fuzzes the catalogue as start-up and opening a device read it: INI text, menu tree, the start-up check,
// the full description, the image set-up, and parameter decoding and encoding on what was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "devices/device_menu.h"
#include "devices/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zembrix;
  DeviceCatalogue catalogue;
  // Two files: the second may continue the first one's last section.
  const std::size_t half = size / 2;
  catalogue.AddText(std::string_view(reinterpret_cast<const char*>(data), half), "a.chp");
  catalogue.AddText(std::string_view(reinterpret_cast<const char*>(data) + half, size - half), "b.chp");
  std::vector<CatalogueError> errors;
  const MenuEntry menu = BuildDeviceMenu(catalogue, errors);
  (void)FormatCatalogueErrors(errors);
  for (const MenuListing& item : ListDeviceEntries(menu)) {
    DeviceDescription description;
    const auto error = ReadDescription(catalogue, item.entry->Name, description);
    const auto checked = CheckDescription(catalogue, item.entry->Name);
    // The start-up check and the reading must agree on where a description goes wrong.
    if (error.has_value() != checked.has_value() || (error && error->key != checked->key)) __builtin_trap();
    for (const TAreaData& area : description.Areas) {
      try {
        const GridSetup setup = ApplyAreaToGrid(area);
        if (setup.DataCount <= (1 << 20)) {
          MemoryImage image;
          ApplyGridSetup(setup, image);
        }
      } catch (const std::exception&) {
      }
    }
    for (std::size_t i = 0; i < description.Nodes.size(); ++i)
      ClickNode(description.Nodes, static_cast<std::int32_t>(i));
    for (const TNodeData& node : description.Nodes) {
      DecodeParams(description.Nodes, node.Area, static_cast<std::uint16_t>(size * 2654435761u));
      (void)EncodeParams(description.Nodes, node.Area, PatternField::kPattern2);
    }
    (void)FindParam(description.Nodes, "ID");
  }
  return 0;
}
