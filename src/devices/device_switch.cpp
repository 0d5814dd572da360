// Which images opening a device would cut.
#include "devices/device_switch.h"

#include <algorithm>

#include "files/image_file.h"
#include "files/image_formats.h"

namespace zembrix {

std::vector<GridSetup::Target> ImagesCutByOpening(const DeviceCatalogue& catalogue, const std::string& name,
                                                  std::int32_t code_bytes, std::int32_t eeprom_bytes) {
  DeviceDescription description;
  ReadDescription(catalogue, name, description);  // what could be read is what the device will size
  std::vector<GridSetup::Target> cut;
  for (const TAreaData& area : description.Areas) {
    GridSetup setup;
    try {
      setup = ApplyAreaToGrid(area);
    } catch (const std::exception&) {
      continue;  // an area that cannot size an image leaves it alone
    }
    const bool code = setup.target == GridSetup::Target::kCode;
    if (setup.target == GridSetup::Target::kNone) continue;
    if (setup.DataCount < (code ? code_bytes : eeprom_bytes) &&
        std::find(cut.begin(), cut.end(), setup.target) == cut.end())
      cut.push_back(setup.target);
  }
  return cut;
}

bool LoadExchanges(const MemoryImage& image, bool swap_hex_bytes) {
  return swap_hex_bytes && image.IsWord();
}

ByteOrderFit ByteOrderFitOf(const ImageDocument& document, bool swap_hex_bytes) {
  if (document.FileName().empty() || !FormatOfRecentKind(document.FileKind())) return ByteOrderFit::kFits;
  if (document.FileExchanged() == LoadExchanges(document.Image(), swap_hex_bytes)) return ByteOrderFit::kFits;
  return document.NeedsSaving() ? ByteOrderFit::kAskFirst : ByteOrderFit::kReload;
}

void ReloadInByteOrder(ImageDocument& document, bool swap_hex_bytes, bool eeprom_image) {
  const std::optional<ImageFileFormat> format = FormatOfRecentKind(document.FileKind());
  if (document.FileName().empty() || !format) return;
  const std::string name = document.FileName();
  const int kind = document.FileKind();
  ImageFileOptions options;
  options.swap_hex_bytes = swap_hex_bytes;
  options.swap_binary = swap_hex_bytes;
  options.grow_to_file = true;
  options.eeprom_image = eeprom_image;
  document.Change([&](MemoryImage& image) {
    const std::int32_t count = image.DataCount();
    image.SetDataCount(0);
    image.SetDataCount(count);
    LoadImageFile(name, format, image, options);
  });
  document.MarkSaved();
  document.SetFile(name, kind, LoadExchanges(document.Image(), swap_hex_bytes));
}

}  // namespace zembrix
