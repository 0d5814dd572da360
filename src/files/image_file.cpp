// Format choice and the dispatch to the readers and writers of each format, both through the format table.
#include "files/image_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/image_formats.h"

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

// The longest stream that is read whole to find its format: as long as a HEX text may be.
constexpr std::size_t kMaxStreamBytes = std::size_t{1} << 30;

std::string ReadWholeStream(const std::string& path) {
  const UniqueFd file = OpenForReading(path);
  std::string text;
  std::size_t got = 0;
  for (;;) {
    text.resize(std::max<std::size_t>(text.size() * 2, 1 << 16));
    const std::size_t more =
        ReadUpTo(file.Get(), path, reinterpret_cast<std::uint8_t*>(text.data()) + got, text.size() - got);
    got += more;
    if (got < text.size()) break;
    if (got > kMaxStreamBytes)
      throw EFileError("File \"" + path + "\" is longer than " + std::to_string(kMaxStreamBytes) + " bytes");
  }
  text.resize(got);
  return text;
}

}  // namespace

std::optional<ImageFileFormat> FormatFromName(std::string_view name) {
  for (const ImageFormat& row : ImageFormats())
    if (row.name == name) return row.format;
  return std::nullopt;
}

std::optional<ImageFileFormat> FormatOfExtension(std::string_view path) {
  const std::string extension = LowerExtension(path);
  for (const ImageFormat& row : ImageFormats())
    if (std::find(row.extensions.begin(), row.extensions.end(), extension) != row.extensions.end())
      return row.format;
  return std::nullopt;
}

ImageFileFormat FormatOfContent(std::string_view first_bytes) {
  for (const ImageFormat& row : ImageFormats())
    if (row.shows && row.shows(first_bytes)) return row.format;
  return ImageFileFormat::kBinary;
}

ImageFileFormat SaveFormatOfFileName(std::string_view path) {
  return FormatOfExtension(path).value_or(ImageFileFormat::kBinary);
}

std::optional<ImageFileFormat> LoadFormatOfFile(const std::string& path) {
  if (path != kStandardStream) {
    if (const auto by_name = FormatOfExtension(path)) return *by_name;
  }
  try {
    const UniqueFd file = OpenForReading(path);
    if (RegularFileSize(file.Get(), path) < 0) return std::nullopt;
    char first[8];
    const std::size_t got = PeekRegularFile(file.Get(), reinterpret_cast<std::uint8_t*>(first), sizeof first);
    return FormatOfContent(std::string_view(first, got));
  } catch (const EFileError&) {
  }
  return ImageFileFormat::kBinary;
}

void LoadImageFile(const std::string& path, std::optional<ImageFileFormat> format, MemoryImage& image,
                   const ImageFileOptions& options) {
  if (!format) format = LoadFormatOfFile(path);
  if (!format) {
    const std::string bytes = ReadWholeStream(path);
    ImageFormatOf(FormatOfContent(bytes)).load_bytes(bytes, image, options);
    return;
  }
  ImageFormatOf(*format).load_file(path, image, options);
}

void SaveImageFile(const std::string& path, ImageFileFormat format, const MemoryImage& image,
                   const ImageFileOptions& options) {
  const ImageFormat& row = ImageFormatOf(format);
  if (!row.save) throw EFileError("Cannot save \"" + path + "\": " + row.not_saved);
  row.save(path, image, options);
}

}  // namespace zembrix
