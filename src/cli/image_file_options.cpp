// Loading an input file for the file commands, with the options that shape the image.
#include "cli/image_file_options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "cli/number_arguments.h"
#include "files/binary_file.h"
#include "files/intel_hex_file.h"

namespace zembrix {

ImageFileFormat FormatOfFileName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return ImageFileFormat::kBinary;
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".hex" ? ImageFileFormat::kHex : ImageFileFormat::kBinary;
}

void ImageFileOptions::AddTo(CLI::App& command) {
  command.add_option("--from", from, "Format of the input file (default: by its extension)")
      ->check(CLI::IsMember({"hex", "bin"}));
  command.add_option("--size", size, "Image size in bytes before the load (default 256)");
  command.add_option("--cell", cell, "Cell size in bits (default 8)")->check(CLI::IsMember({8, 16}));
  command.add_option("--base", base, "Address of the first cell (default 0)");
  command.add_flag("--swap", swap, "Exchange the bytes of each pair of a 16-bit image in Intel HEX files");
}

MemoryImage ImageFileOptions::MakeImage() const {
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

void ImageFileOptions::Load(const std::string& path, MemoryImage& image) const {
  const ImageFileFormat format = from.empty()
                                     ? FormatOfFileName(path)
                                     : (from == "hex" ? ImageFileFormat::kHex : ImageFileFormat::kBinary);
  if (format == ImageFileFormat::kHex) {
    LoadHexFile(path, image, swap);
  } else {
    LoadBinFile(path, image);
  }
}

}  // namespace zembrix
