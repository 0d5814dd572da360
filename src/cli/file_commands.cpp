// models, convert and crc: the editor's file and checksum work without the window.
#include "cli/file_commands.h"

#include <iostream>
#include <memory>

#include "cli/image_file_options.h"
#include "cli/number_arguments.h"
#include "files/crc_engine.h"
#include "files/crc_file.h"
#include "files/crc_image.h"
#include "files/image_file.h"
#include "image/conversion_errors.h"
#include "text/translate.h"

namespace zembrix {
namespace {

struct ConvertArguments {
  std::string input;
  std::string output;
  std::string to;
  ImageArguments image;
};

struct CrcArguments {
  std::string input;
  std::string model;
  std::string range;
  ImageArguments image;
};

// One model a line: its name (the value of --model), a tab, then its parameters.
void RunModels() {
  for (const auto& model : CRCModels) {
    const TCRCModel hex_width{model.Name, 32};
    std::cout << model.Name << "\tWidth=" << model.Width << " Poly=" << FormatCRC(hex_width, model.Poly)
              << " Init=" << FormatCRC(hex_width, model.Init) << " RefIn=" << (model.RefIn ? "true" : "false")
              << " RefOut=" << (model.RefOut ? "true" : "false")
              << " XorOut=" << FormatCRC(hex_width, model.XorOut) << '\n';
  }
}

void RunConvert(const ConvertArguments& args) {
  const ImageFileFormat format = ChosenSaveFormat(args.to, args.output);
  MemoryImage image = args.image.MakeImage();
  // A refused or failed load throws here, before the output file is opened.
  args.image.Load(args.input, image);
  SaveImageFile(args.output, format, image, args.image.FileOptions());
}

void RunCrc(const CrcArguments& args) {
  const TCRCModel model = *FindCRCModel(args.model);
  MemoryImage image = args.image.MakeImage();
  std::uint32_t value;
  const ImageFileOptions options = args.image.FileOptions();
  if (args.range.empty() && options.count == kFileExtent && !options.swap_binary &&
      ChosenLoadFormat(args.image.from, args.input) == ImageFileFormat::kBinary) {
    // The image would be the file's bytes in file order: their CRC is the image's, read straight from the
    // file. An empty file would be an image of one erased byte.
    const FileCRC file = CRCOfFile(model, args.input);
    const std::uint8_t erased = 0xFF;
    value = file.bytes > 0 ? file.value : ComputeCRC(model, {&erased, 1});
  } else if (args.range.empty()) {
    args.image.Load(args.input, image);
    value = CRCOfImage(model, image);
  } else {
    const auto [begin, end] = ParseRangeOption("--range", args.range, 0xFFFFFFFF);
    // End below Begin is the empty range, whose value the editor shows too.
    if (begin < image.BegAddr()) throw CLI::ValidationError("--range", ERangeError().what());
    args.image.Load(args.input, image);
    value = CRCOfCellRange(model, image, static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
  }
  std::cout << FormatCRC(model, value) << '\n';
}

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const auto& model : CRCModels) names.emplace_back(model.Name);
  return names;
}

}  // namespace

void AddFileCommands(CLI::App& app) {
  app.add_subcommand("models", Tr("List the CRC models"))->callback(RunModels);

  auto convert_args = std::make_shared<ConvertArguments>();
  CLI::App* convert = app.add_subcommand("convert", Tr("Load an image file and save it in another format"));
  convert->add_option("IN", convert_args->input, Tr("Input file"))->required();
  convert->add_option("OUT", convert_args->output, Tr("Output file"))->required();
  convert->add_option("--to", convert_args->to, Tr("Format of the output file (default: by its extension)"))
      ->check(CLI::IsMember({"hex", "bin", "srec"}));
  convert_args->image.AddTo(*convert);
  convert->callback([convert_args] { RunConvert(*convert_args); });

  auto crc_args = std::make_shared<CrcArguments>();
  CLI::App* crc = app.add_subcommand("crc", Tr("Load an image file and print its CRC"));
  crc->add_option("IN", crc_args->input, Tr("Input file"))->required();
  crc->add_option("--model", crc_args->model, Tr("CRC model, as listed by 'models'"))
      ->required()
      ->check(CLI::IsMember(ModelNames()));
  crc->add_option("--range", crc_args->range, Tr("Cells BEGIN-END by address (default: the whole image)"));
  crc_args->image.AddTo(*crc);
  crc->callback([crc_args] { RunCrc(*crc_args); });
}

}  // namespace zembrix
