// The rows of the image format table: what names a format, how a file's first bytes show it, and which
// reader and writer it uses.
#include "files/image_formats.h"

#include <algorithm>

#include "files/binary_file.h"
#include "files/elf_file.h"
#include "files/intel_hex_file.h"
#include "files/srec_file.h"
#include "text/translate.h"

namespace zembrix {
namespace {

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

constexpr std::string_view kHexExtensions[] = {"hex", "ihx", "ihex"};
constexpr std::string_view kBinaryExtensions[] = {"bin"};
constexpr std::string_view kSRecordExtensions[] = {"s19", "s28", "s37", "srec", "mot", "s"};
constexpr std::string_view kElfExtensions[] = {"elf"};

const ImageFormat kFormats[] = {
    {ImageFileFormat::kIntelHex, "hex", kHexExtensions,
     [](std::string_view first) { return !first.empty() && first[0] == ':'; },
     [](const std::string& path, MemoryImage& image, const ImageFileOptions& options) {
       LoadHexFile(path, image, options.swap_hex_bytes, RecordStart(options));
     },
     [](std::string_view bytes, MemoryImage& image, const ImageFileOptions& options) {
       LoadHexText(bytes, image, options.swap_hex_bytes, RecordStart(options));
     },
     [](const std::string& path, const MemoryImage& image, const ImageFileOptions& options) {
       SaveHexFile(path, image, options.swap_hex_bytes);
     },
     nullptr, TrMark("HEX file  (*.hex)"), TrMark("HEX file  (*.hex)"), "*.hex", 0},
    {ImageFileFormat::kBinary, "bin", kBinaryExtensions, nullptr,
     [](const std::string& path, MemoryImage& image, const ImageFileOptions& options) {
       LoadBinFile(path, image, BinaryShape(image, options));
     },
     [](std::string_view bytes, MemoryImage& image, const ImageFileOptions& options) {
       LoadBinBytes(bytes, image, BinaryShape(image, options));
     },
     [](const std::string& path, const MemoryImage& image, const ImageFileOptions& options) {
       SaveBinFile(path, image, options.swap_binary);
     },
     nullptr, TrMark("Binari file (*.bin)"), TrMark("Binari file (*.bin)"), "*.bin", 1},
    {ImageFileFormat::kSRecord, "srec", kSRecordExtensions,
     [](std::string_view first) {
       return first.size() >= 2 && first[0] == 'S' && first[1] >= '0' && first[1] <= '9';
     },
     [](const std::string& path, MemoryImage& image, const ImageFileOptions& options) {
       LoadSRecordFile(path, image, options.swap_hex_bytes, RecordStart(options));
     },
     [](std::string_view bytes, MemoryImage& image, const ImageFileOptions& options) {
       LoadSRecordText(bytes, image, options.swap_hex_bytes, RecordStart(options));
     },
     [](const std::string& path, const MemoryImage& image, const ImageFileOptions& options) {
       SaveSRecordFile(path, image, options.swap_hex_bytes);
     },
     nullptr, TrMark("S-record file (*.s19 *.s28 *.s37 *.srec)"), nullptr, nullptr, 2},
    {ImageFileFormat::kElf, "elf", kElfExtensions,
     [](std::string_view first) {
       return first.substr(0, 4) == std::string_view(
                                        "\x7F"
                                        "ELF",
                                        4);
     },
     [](const std::string& path, MemoryImage& image, const ImageFileOptions& options) {
       LoadElfFile(path, image, options.swap_hex_bytes, ElfMemoryOf(options), RecordStart(options));
     },
     [](std::string_view bytes, MemoryImage& image, const ImageFileOptions& options) {
       LoadElfBytes(bytes, image, options.swap_hex_bytes, ElfMemoryOf(options), RecordStart(options));
     },
     nullptr, "ELF files are read, not written; save as HEX, S-record or binary", TrMark("ELF file (*.elf)"),
     nullptr, nullptr, 3},
};

}  // namespace

std::span<const ImageFormat> ImageFormats() {
  return kFormats;
}

const ImageFormat& ImageFormatOf(ImageFileFormat format) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [format](const ImageFormat& row) { return row.format == format; });
}

std::optional<ImageFileFormat> FormatOfRecentKind(int kind) {
  for (const ImageFormat& row : kFormats)
    if (row.recent_kind == kind) return row.format;
  return std::nullopt;
}

std::vector<ImageFileFormat> OpenDialogFormats() {
  std::vector<ImageFileFormat> formats;
  for (const ImageFormat& row : kFormats)
    if (!row.shows)
      formats.insert(formats.begin(), row.format);
    else
      formats.push_back(row.format);
  return formats;
}

}  // namespace zembrix
