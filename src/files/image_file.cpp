// Format choice and the dispatch to the readers and writers of each format.
#include "files/image_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "files/binary_file.h"
#include "files/elf_file.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/intel_hex_file.h"
#include "files/srec_file.h"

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

BinaryLoadShape BinaryShape(const MemoryImage& image, const ImageFileOptions& options) {
  BinaryLoadShape shape;
  shape.count = options.count == kFileExtent ? kFileLength : options.count;
  shape.exchange_pairs = options.swap_binary && image.IsWord();
  shape.grow = options.grow_to_file;
  return shape;
}

// Where a record file's load starts: the image's own size, one byte, or a fresh image of that size.
std::int64_t RecordStart(const ImageFileOptions& options) {
  return options.count == kFileExtent ? 1 : options.count;
}

ElfMemory ElfMemoryOf(const ImageFileOptions& options) {
  return options.eeprom_image ? ElfMemory::kEeprom : ElfMemory::kProgram;
}

}  // namespace

std::optional<ImageFileFormat> FormatFromName(std::string_view name) {
  if (name == "bin") return ImageFileFormat::kBinary;
  if (name == "hex") return ImageFileFormat::kIntelHex;
  if (name == "srec") return ImageFileFormat::kSRecord;
  if (name == "elf") return ImageFileFormat::kElf;
  return std::nullopt;
}

std::optional<ImageFileFormat> FormatOfExtension(std::string_view path) {
  const std::string extension = LowerExtension(path);
  if (extension == "hex" || extension == "ihx" || extension == "ihex") return ImageFileFormat::kIntelHex;
  if (extension == "s19" || extension == "s28" || extension == "s37" || extension == "srec" ||
      extension == "mot" || extension == "s")
    return ImageFileFormat::kSRecord;
  if (extension == "elf") return ImageFileFormat::kElf;
  if (extension == "bin") return ImageFileFormat::kBinary;
  return std::nullopt;
}

ImageFileFormat FormatOfContent(std::string_view first_bytes) {
  if (!first_bytes.empty() && first_bytes[0] == ':') return ImageFileFormat::kIntelHex;
  if (first_bytes.size() >= 2 && first_bytes[0] == 'S' && first_bytes[1] >= '0' && first_bytes[1] <= '9')
    return ImageFileFormat::kSRecord;
  if (first_bytes.substr(0, 4) == std::string_view("\x7F"
                                                   "ELF",
                                                   4))
    return ImageFileFormat::kElf;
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
    switch (FormatOfContent(bytes)) {
      case ImageFileFormat::kIntelHex:
        LoadHexText(bytes, image, options.swap_hex_bytes, RecordStart(options));
        return;
      case ImageFileFormat::kSRecord:
        LoadSRecordText(bytes, image, options.swap_hex_bytes, RecordStart(options));
        return;
      case ImageFileFormat::kElf:
        LoadElfBytes(bytes, image, options.swap_hex_bytes, ElfMemoryOf(options), RecordStart(options));
        return;
      case ImageFileFormat::kBinary:
        LoadBinBytes(bytes, image, BinaryShape(image, options));
        return;
    }
  }
  switch (*format) {
    case ImageFileFormat::kIntelHex:
      LoadHexFile(path, image, options.swap_hex_bytes, RecordStart(options));
      return;
    case ImageFileFormat::kSRecord:
      LoadSRecordFile(path, image, options.swap_hex_bytes, RecordStart(options));
      return;
    case ImageFileFormat::kElf:
      LoadElfFile(path, image, options.swap_hex_bytes, ElfMemoryOf(options), RecordStart(options));
      return;
    case ImageFileFormat::kBinary:
      LoadBinFile(path, image, BinaryShape(image, options));
      return;
  }
}

void SaveImageFile(const std::string& path, ImageFileFormat format, const MemoryImage& image,
                   const ImageFileOptions& options) {
  switch (format) {
    case ImageFileFormat::kIntelHex:
      SaveHexFile(path, image, options.swap_hex_bytes);
      return;
    case ImageFileFormat::kSRecord:
      SaveSRecordFile(path, image, options.swap_hex_bytes);
      return;
    case ImageFileFormat::kElf:
      throw EFileError("Cannot save \"" + path +
                       "\": ELF files are read, not written; save as HEX, S-record or binary");
    case ImageFileFormat::kBinary:
      SaveBinFile(path, image, options.swap_binary);
      return;
  }
}

}  // namespace zembrix
