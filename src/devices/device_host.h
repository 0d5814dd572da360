// What the main window (or a device run without a window) lends an open device: the documents of its two
// memory images, its serial port, and the bits of its face that a device changes (tab captions, the
// EEPROM tab, SwapHexBytes, the range-field maxima).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "adapters/adapter_settings.h"
#include "image/image_document.h"

namespace zembrix {

class TComm;

inline constexpr const char* kCodeTabDefaultCaption = "Data";
inline constexpr const char* kEepromTabDefaultCaption = "EEPROM memory";

struct DeviceHost {
  ImageDocument* code = nullptr;    // CodeGrid's document
  ImageDocument* eeprom = nullptr;  // EEPROMGrid's document
  TComm* comm = nullptr;            // CommPort
  // The in-circuit adapter's wiring, kept with the port settings; read when a routine starts.
  IcpAdapterSettings adapter;

  std::string code_tab_caption = kCodeTabDefaultCaption;
  bool eeprom_tab_visible = false;
  std::string eeprom_tab_caption = kEepromTabDefaultCaption;
  bool swap_hex_bytes = false;
  std::int64_t chip_to_max = 2147483647;  // edChipTo's maximum
  std::int64_t chip_from_max = 65535;     // edChipFrom's maximum
  // The file each image was last loaded from, for messages about its contents; empty when unknown.
  std::string code_file;
  std::string eeprom_file;
  // Whether the two bytes of each word lie the other way round in that file (as ImageDocument's
  // FileExchanged), so that messages count its data in the file's own positions.
  bool code_file_exchanged = false;
  bool eeprom_file_exchanged = false;

  // Called (on the main thread) after a device changed the fields above or resized an image, so the
  // window can refresh its tabs and status bar. May be empty.
  std::function<void()> changed;

  // The images as the family routines read and write them. A chip read writes the store directly from
  // the transport thread; the front end brackets it with the documents' BeginTransfer and EndTransfer.
  MemoryImage& CodeImage() const { return code->TransferImage(); }
  MemoryImage& EepromImage() const { return eeprom->TransferImage(); }
};

}  // namespace zembrix
