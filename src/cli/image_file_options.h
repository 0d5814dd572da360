// The options that describe the image a file is loaded into (--size, --cell, --base, --swap, --from) and
// the load itself, shared by convert and crc.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "files/image_file.h"
#include "image/memory_image.h"

namespace zembrix {

// The format --from or --to names, or else the one the file's name or content gives.
ImageFileFormat ChosenLoadFormat(const std::string& option, const std::string& path);
ImageFileFormat ChosenSaveFormat(const std::string& option, const std::string& path);

struct ImageArguments {
  std::string size = "256";
  int cell = 8;
  std::string base = "0";
  bool swap = false;
  std::string from;  // "", "hex" or "bin"

  void AddTo(CLI::App& command);
  // A fresh image as the editor has it before a load: --size bytes of --cell bits at --base, erased.
  MemoryImage MakeImage() const;
  ImageFileOptions FileOptions() const;
  // Loads `path` into `image` as the editor's open command does.
  void Load(const std::string& path, MemoryImage& image) const;
};

}  // namespace zembrix
