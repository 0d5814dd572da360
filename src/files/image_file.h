// Loading and saving an image file by format: the one entry the window and the command line both use.
// The format comes from the caller, or from the file's name, or from its first bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "image/memory_image.h"

namespace zembrix {

enum class ImageFileFormat { kBinary, kIntelHex };

// "bin" and "hex", as the command line names the formats; nullopt for any other word.
std::optional<ImageFileFormat> FormatFromName(std::string_view name);

// The format a file name's extension announces (".hex" in any case is Intel HEX), or nullopt.
std::optional<ImageFileFormat> FormatOfExtension(std::string_view path);

// The format a file is saved in: its extension's, binary for every other name.
ImageFileFormat SaveFormatOfFileName(std::string_view path);

// The format a file is loaded as: its extension's, else what its first bytes show (a ':' record mark
// is Intel HEX), else binary. A file that cannot be opened is binary here; the load then names the error.
ImageFileFormat LoadFormatOfFile(const std::string& path);

// How the bytes of a file map onto the image.
struct ImageFileOptions {
  // SwapHexBytes: a 16-bit image exchanges the two bytes of each pair with the record formats.
  bool swap_hex_bytes = false;
};

// Loads `path` in `format` into `image` as the editor's open command does; on any failure the image is
// unchanged and the loader's exception goes to the caller.
void LoadImageFile(const std::string& path, ImageFileFormat format, MemoryImage& image,
                   const ImageFileOptions& options);

// Saves `image` to `path` in `format`, replacing the file only when all is written.
void SaveImageFile(const std::string& path, ImageFileFormat format, const MemoryImage& image,
                   const ImageFileOptions& options);

}  // namespace zembrix
