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

// A stream (a pipe, standard input, a device) tells its format and its length only by being read, so it is
// read whole, but never further than its format can use: a binary image ends at the largest image, and a
// text image's records take at most about a dozen and a half characters per byte (one-byte records).
constexpr std::size_t kContentBytes = 8;
constexpr auto kMostBinaryStream = static_cast<std::size_t>(kMaxImageFileBytes);
constexpr std::size_t kMostTextStream = 16 * kMostBinaryStream;

// Reads the stream whole; `limit` bytes at most, then one more to tell that it is longer.
std::size_t ReadStream(int fd, const std::string& path, std::string& text, std::size_t got,
                       std::size_t limit) {
  while (got <= limit) {
    if (got == text.size()) text.resize(std::min(limit + 1, std::max<std::size_t>(text.size() * 2, 1 << 16)));
    const std::size_t more =
        ReadUpTo(fd, path, reinterpret_cast<std::uint8_t*>(text.data()) + got, text.size() - got);
    got += more;
    if (got < text.size()) break;
  }
  text.resize(got);
  return got;
}

// The stream whole and its format by its first bytes; too long a stream raises the format's refusal.
std::pair<std::string, ImageFileFormat> ReadWholeStream(const std::string& path) {
  const UniqueFd file = OpenForReading(path);
  std::string text(kContentBytes, '\0');
  const std::size_t first =
      ReadUpTo(file.Get(), path, reinterpret_cast<std::uint8_t*>(text.data()), kContentBytes);
  const ImageFileFormat format = FormatOfContent(std::string_view(text.data(), first));
  const std::size_t limit = format == ImageFileFormat::kBinary ? kMostBinaryStream : kMostTextStream;
  if (first < kContentBytes) {
    text.resize(first);
  } else if (ReadStream(file.Get(), path, text, first, limit) > limit) {
    if (format == ImageFileFormat::kBinary) throw EFileTooLong();
    throw EFileError("File \"" + path + "\" is longer than " + std::to_string(limit) +
                     " bytes, more than any image in its format takes");
  }
  return {std::move(text), format};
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
    const auto [bytes, content] = ReadWholeStream(path);
    ImageFormatOf(content).load_bytes(bytes, image, options);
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
