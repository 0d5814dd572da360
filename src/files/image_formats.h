// The image file formats as one table: a new format is one new row (and its reader and writer), which the
// command line's --from/--to, the window's dialogs and recent files, and the format choice all follow.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/image_file.h"
#include "image/memory_image.h"

namespace zembrix {

struct ImageFormat {
  ImageFileFormat format;
  // The word the command line's --from and --to take.
  std::string_view name;
  // The file name extensions, lower case, that announce the format.
  std::span<const std::string_view> extensions;
  // Whether a file's first bytes show this format; nullptr for binary, the format of every other file.
  bool (*shows)(std::string_view first_bytes);
  void (*load_file)(const std::string& path, MemoryImage& image, const ImageFileOptions& options);
  // The same for bytes already in memory (a stream that had to be read whole to tell its format).
  void (*load_bytes)(std::string_view bytes, MemoryImage& image, const ImageFileOptions& options);
  // nullptr for a format that is read, not written; `not_saved` then says so and what to use instead.
  void (*save)(const std::string& path, const MemoryImage& image, const ImageFileOptions& options);
  const char* not_saved;
  // The open dialog's entry (marked for translation).
  const char* open_filter;
  // The save dialog's entry and its pattern; nullptr where the save dialog offers none (the name's
  // extension still chooses the format).
  const char* save_filter;
  const char* save_pattern;
  // The number the recent-files list stores for a file opened or saved in this format.
  int recent_kind;
};

// Every format, in the command line's order (hex, bin, srec, elf).
std::span<const ImageFormat> ImageFormats();
const ImageFormat& ImageFormatOf(ImageFileFormat format);
// The format a recent-files entry's stored kind names; nullopt for a number no format has.
std::optional<ImageFileFormat> FormatOfRecentKind(int kind);
// The formats in the open dialog's order: binary, which every unrecognised file loads as, first; then the
// others in table order.
std::vector<ImageFileFormat> OpenDialogFormats();

}  // namespace zembrix
