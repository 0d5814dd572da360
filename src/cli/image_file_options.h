// The options that describe the image a file is loaded into (--size, --cell, --base, --swap, --byte-order,
// --from) and the load itself, shared by convert and crc; the format choice of every command's files.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "files/image_file.h"
#include "image/memory_image.h"

namespace zembrix {

// The format --from or --to names, or else the one the file's name (or for a load its content) gives.
std::optional<ImageFileFormat> ChosenLoadFormat(const std::string& option, const std::string& path);
// An ELF name for a saved file is a usage error (CLI::ValidationError), found before anything is loaded.
ImageFileFormat ChosenSaveFormat(const std::string& option, const std::string& path);

// The words --from and --to take.
std::vector<std::string> FormatNames();

// --byte-order: how 16-bit words lie in binary files. "low-first" (as toolchains write them) exchanges
// each pair against the image's own high-first order; "high-first" takes the bytes as they are.
void AddByteOrderOption(CLI::App& command, std::string& byte_order, const std::string& default_text);
bool ByteOrderExchanges(const std::string& byte_order, bool by_default);

struct ImageArguments {
  std::string size;  // "" takes the image from the file
  int cell = 8;
  std::string base = "0";
  bool swap = false;
  std::string byte_order;  // "", "high-first" or "low-first"
  std::string from;        // "" or a format name

  void AddTo(CLI::App& command);
  // A fresh image as the editor has it before a load, of --cell bits at --base; the load gives it its
  // bytes (--size of them, or the file's extent).
  MemoryImage MakeImage() const;
  ImageFileOptions FileOptions() const;
  // Loads `path` into `image` as the editor's open command does.
  void Load(const std::string& path, MemoryImage& image) const;
};

}  // namespace zembrix
