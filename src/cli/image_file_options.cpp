// Loading an input file for the file commands, with the options that shape the image.
#include "cli/image_file_options.h"

#include <cstdint>
#include <vector>

#include "cli/number_arguments.h"

namespace zembrix {

ImageFileFormat ChosenLoadFormat(const std::string& option, const std::string& path) {
  if (const auto named = FormatFromName(option)) return *named;
  return LoadFormatOfFile(path);
}

ImageFileFormat ChosenSaveFormat(const std::string& option, const std::string& path) {
  if (const auto named = FormatFromName(option)) return *named;
  return SaveFormatOfFileName(path);
}

void ImageArguments::AddTo(CLI::App& command) {
  command.add_option("--from", from, "Format of the input file (default: by its extension or content)")
      ->check(CLI::IsMember({"hex", "bin"}));
  command.add_option("--size", size, "Image size in bytes before the load (default 256)");
  command.add_option("--cell", cell, "Cell size in bits (default 8)")->check(CLI::IsMember({8, 16}));
  command.add_option("--base", base, "Address of the first cell (default 0)");
  command.add_flag("--swap", swap, "Exchange the bytes of each pair of a 16-bit image in Intel HEX files");
}

MemoryImage ImageArguments::MakeImage() const {
  MemoryImage image;
  const std::uint64_t count = ParseNumberOption("--size", size, MemoryImage::kMaxDataCount);
  if (count == 0) throw CLI::ValidationError("--size", "an image holds at least one byte");
  // The erased pattern 0xFFFF is 0xFF in every byte; building the store in one fill is much faster for
  // large images than growing it byte by byte.
  image.SetStore(std::vector<std::uint8_t>(static_cast<std::size_t>(count), 0xFF));
  image.SetDataSize(cell == 16 ? DataSize::dsWord : DataSize::dsByte);
  image.SetBegAddr(static_cast<std::uint32_t>(ParseNumberOption("--base", base, 0xFFFFFFFF)));
  return image;
}

ImageFileOptions ImageArguments::FileOptions() const {
  ImageFileOptions options;
  options.swap_hex_bytes = swap;
  return options;
}

void ImageArguments::Load(const std::string& path, MemoryImage& image) const {
  LoadImageFile(path, ChosenLoadFormat(from, path), image, FileOptions());
}

}  // namespace zembrix
