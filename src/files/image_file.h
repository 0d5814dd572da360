// Loading and saving an image file by format: the one entry the window and the command line both use.
// The format comes from the caller, or from the file's name, or from its first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/memory_image.h"

namespace zembrix {

enum class ImageFileFormat { kBinary, kIntelHex, kSRecord, kElf };

// "bin", "hex", "srec" and "elf", as the command line names the formats; nullopt for any other word.
std::optional<ImageFileFormat> FormatFromName(std::string_view name);

// The format a file name's extension announces, in any case: .hex .ihx .ihex Intel HEX; .s19 .s28 .s37
// .srec .mot .s S-record; .elf ELF; .bin binary; nullopt for any other.
std::optional<ImageFileFormat> FormatOfExtension(std::string_view path);

// The format that the first bytes of a file show: a ':' record mark is Intel HEX, "S0" to "S9" S-record,
// the ELF magic ELF; anything else binary.
ImageFileFormat FormatOfContent(std::string_view first_bytes);

// The format a file is saved in: its extension's, binary for every other name.
ImageFileFormat SaveFormatOfFileName(std::string_view path);

// The format a file is loaded as: its extension's, else its content's. A stream (a pipe, standard input)
// cannot be looked at without taking its bytes and gives nullopt; LoadImageFile then reads it whole and
// decides by content. A file that cannot be opened is binary here; the load then names the error.
std::optional<ImageFileFormat> LoadFormatOfFile(const std::string& path);

// How the bytes of a file map onto the image.
struct ImageFileOptions {
  // SwapHexBytes: a 16-bit image exchanges the two bytes of each pair with the record formats.
  bool swap_hex_bytes = false;
  // The same exchange for binary files: word memories that a toolchain writes low byte first.
  bool swap_binary = false;
  // The image's size: 0 keeps it as the editor's load does (a binary file is fitted to DataCount, a
  // record file grows from it); kFileExtent makes it the file's extent (a binary file's length; a record
  // file grows from one byte); any other count is the size of a fresh erased image the load starts from.
  std::int64_t count = 0;
  // With count 0: a binary file longer than the image grows it to the file's length.
  bool grow_to_file = false;
  // The image is a device's EEPROM: an ELF file gives its EEPROM segments, not its program.
  bool eeprom_image = false;
};
inline constexpr std::int64_t kFileExtent = -1;

// Loads `path` into `image` as the editor's open command does, in `format` or, without one, in the
// format LoadFormatOfFile gives. On any failure the image is unchanged and the loader's exception goes to
// the caller. "-" is standard input.
void LoadImageFile(const std::string& path, std::optional<ImageFileFormat> format, MemoryImage& image,
                   const ImageFileOptions& options);

// Saves `image` to `path` in `format`, replacing the file only when all is written.
void SaveImageFile(const std::string& path, ImageFileFormat format, const MemoryImage& image,
                   const ImageFileOptions& options);

}  // namespace zembrix
