// What opening a device does to the images held now: a chip smaller than an image cuts it to the chip's
// size, so a front end asks about unsaved work in such an image before it opens the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "image/image_document.h"

namespace zembrix {

// The images (kCode, kEeprom) that opening device name would cut, given their present sizes in bytes.
std::vector<GridSetup::Target> ImagesCutByOpening(const DeviceCatalogue& catalogue, const std::string& name,
                                                  std::int32_t code_bytes, std::int32_t eeprom_bytes);

// A word image loaded from a file holds the file's words in the byte order the load used. When a device
// (or closing it) gives word images another order, the image no longer holds what the file holds for this
// device, and the same file would reach the chip with its bytes exchanged.
enum class ByteOrderFit {
  kFits,      // no file behind the image, or loaded in the order now in force
  kReload,    // load the file again in the order now in force
  kAskFirst,  // as kReload, but the image needs saving (edits, or a read) that a reload would drop
};
// swap_hex_bytes: the exchange of the device now open (false with none); it applies to word images only.
ByteOrderFit ByteOrderFitOf(const ImageDocument& document, bool swap_hex_bytes);
// Whether a load with swap_hex_bytes exchanges the bytes of each pair in this image.
bool LoadExchanges(const MemoryImage& image, bool swap_hex_bytes);

// Loads the document's file again as one undoable step, in the order swap_hex_bytes gives, into an erased
// image of the document's present shape (grown where the file is longer), so that the image is what
// opening the file with this device open gives. eeprom_image: the document is a device's EEPROM (an ELF
// file gives its EEPROM section). A failed load leaves the image as it was and raises the loader's error.
void ReloadInByteOrder(ImageDocument& document, bool swap_hex_bytes, bool eeprom_image);

}  // namespace zembrix
