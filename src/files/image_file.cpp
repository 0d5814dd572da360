// Format choice and the dispatch to the readers and writers of each format.
#include "files/image_file.h"

#include <algorithm>
#include <cctype>

#include "files/binary_file.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/intel_hex_file.h"

namespace zembrix {
namespace {

std::string LowerExtension(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

std::optional<ImageFileFormat> FormatFromName(std::string_view name) {
  if (name == "bin") return ImageFileFormat::kBinary;
  if (name == "hex") return ImageFileFormat::kIntelHex;
  return std::nullopt;
}

std::optional<ImageFileFormat> FormatOfExtension(std::string_view path) {
  const std::string extension = LowerExtension(path);
  if (extension == "hex") return ImageFileFormat::kIntelHex;
  if (extension == "bin") return ImageFileFormat::kBinary;
  return std::nullopt;
}

ImageFileFormat SaveFormatOfFileName(std::string_view path) {
  return FormatOfExtension(path).value_or(ImageFileFormat::kBinary);
}

ImageFileFormat LoadFormatOfFile(const std::string& path) {
  if (const auto by_name = FormatOfExtension(path)) return *by_name;
  try {
    const UniqueFd file = OpenForReading(path);
    // Only a regular file can be looked at without taking its bytes away from the load.
    if (RegularFileSize(file.Get(), path) < 1) return ImageFileFormat::kBinary;
    std::uint8_t first = 0;
    if (ReadUpTo(file.Get(), path, &first, 1) == 1 && first == ':') return ImageFileFormat::kIntelHex;
  } catch (const EFileError&) {
  }
  return ImageFileFormat::kBinary;
}

void LoadImageFile(const std::string& path, ImageFileFormat format, MemoryImage& image,
                   const ImageFileOptions& options) {
  switch (format) {
    case ImageFileFormat::kIntelHex:
      LoadHexFile(path, image, options.swap_hex_bytes);
      return;
    case ImageFileFormat::kBinary:
      LoadBinFile(path, image);
      return;
  }
}

void SaveImageFile(const std::string& path, ImageFileFormat format, const MemoryImage& image,
                   const ImageFileOptions& options) {
  switch (format) {
    case ImageFileFormat::kIntelHex:
      SaveHexFile(path, image, options.swap_hex_bytes);
      return;
    case ImageFileFormat::kBinary:
      SaveBinFile(path, image);
      return;
  }
}

}  // namespace zembrix
