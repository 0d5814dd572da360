// Loading an input file for the file commands, with the options that shape the image.
#include "cli/image_file_options.h"

#include <cstdint>
#include <vector>

#include "cli/number_arguments.h"
#include "files/image_formats.h"
#include "text/translate.h"

namespace zembrix {

std::optional<ImageFileFormat> ChosenLoadFormat(const std::string& option, const std::string& path) {
  if (const auto named = FormatFromName(option)) return *named;
  return LoadFormatOfFile(path);
}

ImageFileFormat ChosenSaveFormat(const std::string& option, const std::string& path) {
  const ImageFileFormat format = FormatFromName(option).value_or(SaveFormatOfFileName(path));
  const ImageFormat& row = ImageFormatOf(format);
  if (!row.save) throw CLI::ValidationError(path, row.not_saved);
  return format;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const ImageFormat& row : ImageFormats()) names.emplace_back(row.name);
  return names;
}

void AddByteOrderOption(CLI::App& command, std::string& byte_order, const std::string& default_text) {
  command
      .add_option(
          "--byte-order", byte_order,
          TrFormat("Order of the two bytes of a 16-bit word in binary files (default: %s)", {default_text}))
      ->check(CLI::IsMember({"high-first", "low-first"}));
}

bool ByteOrderExchanges(const std::string& byte_order, bool by_default) {
  if (byte_order.empty()) return by_default;
  return byte_order == "low-first";
}

void ImageArguments::AddTo(CLI::App& command) {
  command.add_option("--from", from, Tr("Format of the input file (default: by its extension or content)"))
      ->check(CLI::IsMember(FormatNames()));
  command.add_option("--size", size, Tr("Image size in bytes (default: the file's extent)"));
  command.add_option("--cell", cell, Tr("Cell size in bits (default 8)"))->check(CLI::IsMember({8, 16}));
  command.add_option("--base", base, Tr("Address of the first cell (default 0)"));
  command.add_flag("--swap", swap,
                   Tr("Exchange the bytes of each pair of a 16-bit image in Intel HEX files"));
  AddByteOrderOption(command, byte_order, Tr("high-first"));
}

namespace {

// --size is a number of any size; one the image cannot take is the grid's own refusal.
std::uint64_t SizeOption(const std::string& size) {
  const std::uint64_t count = ParseNumberOption("--size", size, UINT64_MAX);
  if (count > static_cast<std::uint64_t>(MemoryImage::kMaxDataCount))
    throw EInvalidGridOperation("Grid Too Large");
  return count;
}

}  // namespace

MemoryImage ImageArguments::MakeImage() const {
  MemoryImage image;
  if (!size.empty()) {
    const std::uint64_t count = SizeOption(size);
    if (count == 0) throw CLI::ValidationError("--size", "an image holds at least one byte");
  }
  // One erased byte: the load builds the store at its final size, so that it is filled once.
  image.SetStore(std::vector<std::uint8_t>(1, 0xFF));
  image.SetDataSize(cell == 16 ? DataSize::dsWord : DataSize::dsByte);
  image.SetBegAddr(static_cast<std::uint32_t>(ParseNumberOption("--base", base, 0xFFFFFFFF)));
  return image;
}

ImageFileOptions ImageArguments::FileOptions() const {
  ImageFileOptions options;
  options.swap_hex_bytes = swap;
  options.swap_binary = ByteOrderExchanges(byte_order, false);
  options.count = size.empty() ? kFileExtent : static_cast<std::int64_t>(SizeOption(size));
  return options;
}

void ImageArguments::Load(const std::string& path, MemoryImage& image) const {
  LoadImageFile(path, ChosenLoadFormat(from, path), image, FileOptions());
}

}  // namespace zembrix
