// devices, read, verify, write, erase, blank: the programmer's work from a shell. The device is opened as
// the window opens it, its images are filled from and saved to files, and the operation runs through the
// same family routines; "--port sim" attaches the built-in simulator.
#include "cli/device_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>

#include "adapters/adapter_settings.h"
#include "cli/device_reports.h"
#include "cli/exit_status.h"
#include "cli/image_file_options.h"
#include "cli/number_arguments.h"
#include "cli/port_fleet.h"
#include "cli/progress_bar.h"
#include "cli/run_command_line.h"
#include "cli/trace_file.h"
#include "devices/device_menu.h"
#include "devices/errors.h"
#include "devices/operation_runner.h"
#include "devices/operation_summary.h"
#include "files/atomic_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/image_file.h"
#include "files/image_formats.h"
#include "image/value_width.h"
#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "sim/chips/device_simulator.h"
#include "text/translate.h"

namespace zembrix {
namespace {

struct DeviceArguments {
  std::string catalogue;
  std::string device;
  std::string port;                // the one port this run works on
  std::vector<std::string> ports;  // --port, given once or more
  std::string ports_file;          // --ports FILE
  int report_fd = -1;              // a run for several ports: where its JSON result goes
  std::string areas;
  std::string code;
  std::string eeprom;
  std::vector<std::string> settings;
  int timeout = kDefaultOperationTimeoutS;
  bool timeout_given = false;  // a block read's silence limit is the protocol's own unless --timeout is given
  std::string sim_state;
  bool no_erase = false;
  bool overwrite_calibration = false;
  bool force_fuses = false;
  std::string byte_order;
  bool force = false;
  bool no_verify = false;
  std::string trace;
  bool json = false;
  // The port's line settings as typed; empty: the design value.
  std::string baud, parity, data_bits, stop_bits, flow;
  std::string wiring, ftdi_invert, bit_clock;  // the in-circuit adapter
  bool quiet = false;
  std::string progress;  // "json", "none", or empty: a bar on a terminal
  std::string adapter = "lines";
};

// The command's own word for an operation, as JSON names it.
const char* CommandWord(DeviceOperation operation) {
  return OperationRowOf(operation).command;
}

template <std::size_t N>
std::string ItemsText(const std::array<const char*, N>& items) {
  std::string text;
  for (const char* item : items) text += (text.empty() ? "" : ", ") + std::string(item);
  return text;
}

// The line settings the options name; EUsageError naming the allowed values for one that is not in the
// port dialog's lists.
PortLineSettings LineSettingsOf(const DeviceArguments& args) {
  PortLineSettings settings;
  const auto take = [](const std::string& text, const char* option, auto parse, auto& field,
                       const std::string& allowed) {
    if (text.empty()) return;
    const auto value = parse(text);
    if (!value)
      throw EUsageError(
          TrFormat("%s %s is not a setting of the port; take one of %s", {option, text, allowed}));
    field = *value;
  };
  // An Arduino as ISP speaks at the ArduinoISP sketch's speed, without handshake lines (DTR resets it).
  if (args.adapter == AdapterKindName(IcpAdapterKind::kArduinoIsp)) {
    settings.baud_rate = br19200;
    settings.flow_control = fcNone;
  }
  take(args.baud, "--baud", BaudRateOfText, settings.baud_rate, ItemsText(kBaudRateTexts));
  take(args.parity, "--parity", ParityOfText, settings.parity, ItemsText(kParityTexts));
  take(args.data_bits, "--data-bits", DataBitsOfText, settings.data_bits, ItemsText(kDataBitsTexts));
  take(args.stop_bits, "--stop-bits", StopBitsOfText, settings.stop_bits, ItemsText(kStopBitsTexts));
  take(args.flow, "--flow", FlowControlOfText, settings.flow_control,
       "None, CTS, DTR, Software, Default, Zembrix");
  return settings;
}

// The in-circuit adapter's settings: the wiring text over each protocol's default column (only the
// device's own column is used), the FTDI cable's inversion mask and the bit clock.
IcpAdapterSettings AdapterSettingsOf(const DeviceArguments& args) {
  IcpAdapterSettings settings;
  const std::optional<IcpAdapterKind> kind = AdapterKindFromName(args.adapter);
  if (!kind) throw EUsageError(TrFormat("--adapter takes lines or arduino-isp, not %s", {args.adapter}));
  settings.kind = *kind;
  if (*kind == IcpAdapterKind::kArduinoIsp && args.port == "sim")
    throw EUsageError(
        Tr("--adapter arduino-isp needs the Arduino's serial port: the port sim simulates the "
           "adapter on the serial lines"));
  for (IcpProtocol protocol : {IcpProtocol::kPic16, IcpProtocol::kAvr}) {
    std::string error;
    const std::optional<IcpWiring> wiring = ParseWiring(args.wiring, DefaultWiring(protocol), &error);
    if (!wiring) throw EUsageError("--wiring " + args.wiring + ": " + error);
    settings.wiring.For(protocol) = *wiring;
  }
  auto number = [](const std::string& text, std::uint64_t min,
                   std::uint64_t max) -> std::optional<std::uint64_t> {
    try {
      const std::uint64_t value = ParseNumber(text, max);
      if (value >= min) return value;
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
  };
  if (!args.ftdi_invert.empty()) {
    const auto mask = number(args.ftdi_invert, 0, 0xFF);
    if (!mask)
      throw EUsageError(TrFormat("--ftdi-invert %s is not a mask of D0..D7 (0 to 0xFF)", {args.ftdi_invert}));
    settings.ftdi.inverted_lines = static_cast<std::uint8_t>(*mask);
  }
  if (!args.bit_clock.empty()) {
    const auto hz = number(args.bit_clock, FtdiSettings::kMinBitClockHz, FtdiSettings::kMaxBitClockHz);
    if (!hz)
      throw EUsageError(TrFormat("--bit-clock %s is not a pin-state rate from %s to %s per second",
                                 {args.bit_clock, std::to_string(FtdiSettings::kMinBitClockHz),
                                  std::to_string(FtdiSettings::kMaxBitClockHz)}));
    settings.ftdi.bit_clock_hz = static_cast<std::int32_t>(*hz);
  }
  return settings;
}

LoadedCatalogue LoadCatalogue(const std::string& dir) {
  // A directory named on the command line must be there: an empty list would look like an empty catalogue.
  std::error_code error;
  if (!dir.empty() && !std::filesystem::is_directory(dir, error))
    throw std::runtime_error(
        std::filesystem::exists(dir, error)
            ? TrFormat("Cannot read the catalogue directory %s: it is not a directory", {dir})
            : TrFormat("Cannot read the catalogue directory %s: no such directory", {dir}));
  // No catalogue at all is a failure of its own, not an empty list followed by "Unknown device".
  const std::vector<std::filesystem::path> dirs =
      dir.empty() ? CatalogueDirectories() : std::vector<std::filesystem::path>{dir};
  if (const auto none = NoCatalogueText(dirs)) throw std::runtime_error(*none);
  LoadedCatalogue loaded = LoadDeviceCatalogue(dirs);
  if (!loaded.errors.empty()) std::cerr << FormatCatalogueErrors(loaded.errors);
  return loaded;
}

void RunDevices(const std::string& dir, bool json) {
  const LoadedCatalogue loaded = LoadCatalogue(dir);
  if (json) return PrintDevicesJson(loaded);
  for (const MenuListing& item : ListDeviceEntries(loaded.menu))
    std::cout << item.entry->Name << '\t' << item.entry->Caption << '\t' << item.entry->InitClass << '\t'
              << item.path << '\n';
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) items.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return items;
}

// A binary file longer than the area is taken whole (the checks before the operation refuse what lies
// beyond the area), never cut to it without a word.
// FFFF cells of a word memory narrower than its cells are the erased word a tool wrote for unused space.
// Gives whether the file's words were exchanged on the way in, so that messages count in its positions (a
// stream's format shows only as it is read: the binary files' exchange is taken for it).
bool LoadImage(const std::string& path, MemoryImage& image, ImageFileOptions options) {
  options.grow_to_file = true;
  const std::optional<ImageFileFormat> format = LoadFormatOfFile(path);
  LoadImageFile(path, std::nullopt, image, options);
  TakeAllOnesAsErased(image);
  const bool binary = !format || *format == ImageFileFormat::kBinary;
  return image.IsWord() && (binary ? options.swap_binary : options.swap_hex_bytes);
}

void SaveImage(const std::string& path, const MemoryImage& image, const ImageFileOptions& options) {
  SaveImageFile(path, SaveFormatOfFileName(path), image, options);
}

// Two names of one file: the same text, or two paths to one existing file, or one new file named twice.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  const auto canonical_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  if (error) return false;
  const auto canonical_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  return !error && canonical_a == canonical_b;
}

// For an output path that is a FIFO: a descriptor of its write end, or a usage error when no program has
// it open for reading (opening it without a reader would otherwise wait, or fail only at the save).
std::optional<UniqueFd> ProbeFifoReader(const std::string& path) {
  struct stat info {};
  if (path.empty() || path == "-" || ::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
    return std::nullopt;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << TrFormat("%s is a FIFO that no program is reading: start its reader first, or name a file",
                          {path})
              << '\n';
    throw CommandExit(kExitUsage);
  }
  return UniqueFd(fd);
}

// What the chip answered as its signature: the check before a Write or Erase, or the ID a Read decoded
// on a device that has one; empty when the chip was not asked.
std::string ChipSignatureOf(const DeviceCore& device) {
  if (std::string checked = device.State().ChipSignature(); !checked.empty()) return checked;
  if (device.State().Signature().empty()) return {};
  for (const TNodeData& node : device.Nodes()) {
    if (!node.IsParameter() || node.Key != "ID" || node.Origin != ValueOrigin::voRead || node.Selected < 0)
      continue;
    std::string text;
    for (char c : device.Nodes()[static_cast<std::size_t>(node.Selected)].Text)
      if (c != ' ') text += c;
    return text;
  }
  return {};
}

// The command line's side of an operation: findings go through by the flags given, and nothing is asked
// (settings nobody read or chose are refused: --set names their values); each step draws its progress.
class CommandObserver : public PipelineObserver {
 public:
  CommandObserver(DeviceOperation operation, ProgressMode mode, FindingResolver resolver,
                  const DeviceCore& device, std::function<void()> written)
      : operation_(operation),
        mode_(mode),
        resolver_(std::move(resolver)),
        device_(device),
        written_(std::move(written)) {}
  bool Decide(const OperationFinding& finding) override { return resolver_(finding); }
  bool ConfirmErase(const std::string&) override { return true; }
  std::optional<std::vector<bool>> ConfirmSettingsWrite(const SettingsWriteQuestion& question) override {
    return AnswerWithoutAsking(question);
  }
  // The read of the settings before a Write is drawn as part of the Write, under the word "read".
  void StepStarts(DeviceOperation step, bool settings_first, const std::vector<std::size_t>& rows) override {
    std::vector<ProgressArea> areas;
    for (const AreaAmount& amount : AmountsOf(device_.Areas(), rows))
      if (amount.bytes) areas.push_back({amount.caption, *amount.bytes});
    bar_.emplace(mode_, StatusOf(settings_first ? operation_ : step).text, CommandWord(step),
                 std::move(areas));
  }
  void TransferStarts() override {
    if (bar_) bar_->TransferStarts();
  }
  void Progress(int percent) override {
    if (bar_) bar_->Show(percent);
  }
  // What was written stays written (in the simulator's state), whatever the verify finds.
  void StepEnded(const StepReport& report) override {
    bar_.reset();
    if (report.end.succeeded && !report.settings_first && !report.follows_write) written_();
  }

 private:
  DeviceOperation operation_;
  ProgressMode mode_;
  FindingResolver resolver_;
  const DeviceCore& device_;
  std::function<void()> written_;
  std::optional<ProgressBar> bar_;
};

void RunDeviceCommand(DeviceOperation operation, const DeviceArguments& args, OperationReport& report) {
  if (args.json && operation == DeviceOperation::opRead && (args.code == "-" || args.eeprom == "-")) {
    std::cerr << "--json and an image on standard output cannot share it: name a file for the image\n";
    throw CommandExit(kExitUsage);
  }
  // Two outputs into one file would keep only the last one written.
  if (operation == DeviceOperation::opRead && !args.code.empty() && !args.eeprom.empty() &&
      SameFile(args.code, args.eeprom)) {
    std::cerr << "--code and --eeprom name the same file (" << args.code << "): give each its own\n";
    throw CommandExit(kExitUsage);
  }
  // The trace would overwrite an image file, an input as much as an output.
  for (const auto& [option, file] : {std::pair{"--code", &args.code}, std::pair{"--eeprom", &args.eeprom}})
    if (!args.trace.empty() && args.trace != "-" && !file->empty() && *file != "-" &&
        SameFile(args.trace, *file)) {
      std::cerr << TrFormat("--trace and %s name the same file (%s): give the trace a file of its own",
                            {option, *file})
                << '\n';
      throw CommandExit(kExitUsage);
    }
  PortLineSettings line_settings;
  IcpAdapterSettings adapter_settings;
  try {
    line_settings = LineSettingsOf(args);
    adapter_settings = AdapterSettingsOf(args);
  } catch (const EUsageError& e) {
    std::cerr << e.what() << '\n';
    throw CommandExit(kExitUsage);
  }
  // An output FIFO that nobody reads would block the save after the chip was read: find out now. The
  // probe stays open until the end, so that a reader does not see the end of its input before the image.
  std::vector<UniqueFd> fifo_readers;
  if (operation == DeviceOperation::opRead)
    for (const std::string* file : {&args.code, &args.eeprom})
      if (auto probe = ProbeFifoReader(*file)) fifo_readers.push_back(std::move(*probe));
  const LoadedCatalogue loaded = LoadCatalogue(args.catalogue);
  // The simulator behind "--port sim"; kept here so that its memories can be saved after the run.
  DeviceSimulator simulator;
  TraceFile trace(args.trace);
  try {
    DeviceRun run(
        loaded, args.device, args.port,
        [&](const DeviceDescription& device, TComm& comm) {
          simulator = MakeDeviceSimulator(device, args.sim_state);
          comm.SetSimulatedPeer(simulator.Peer());
        },
        DeviceClasses(), trace.Log(), adapter_settings);
    run.SetLineSettings(line_settings);
    if (operation == DeviceOperation::opRead) {
      for (const std::string* file : {&args.code, &args.eeprom}) {
        const ImageFormat& row = ImageFormatOf(SaveFormatOfFileName(*file));
        if (!file->empty() && !row.save) throw EUsageError(*file + ": " + row.not_saved);
      }
    }
    if (args.timeout_given) {
      run.Comm().SetOperationTimeout(args.timeout);
    } else {
      run.Comm().SetReplyTimeoutMs(args.timeout * 1000);
    }
    CommandInputs inputs;
    inputs.named_areas = SplitList(args.areas);
    inputs.code_file = args.code;
    inputs.eeprom_file = args.eeprom;
    for (const std::string& setting : args.settings) {
      const std::size_t eq = setting.find('=');
      if (eq == std::string::npos) throw EUsageError("--set takes KEY=CHOICE, not " + setting);
      run.ApplySetting(setting.substr(0, eq), setting.substr(eq + 1));
      inputs.setting_keys.push_back(setting.substr(0, eq));
    }
    run.SelectAreasFor(operation, inputs);
    ImageFileOptions layout;
    layout.swap_hex_bytes = run.Host().swap_hex_bytes;
    // Binary files of word memories follow the family's exchange too: a .bin that the toolchain wrote
    // programs what the .hex of the same firmware programs.
    layout.swap_binary = ByteOrderExchanges(args.byte_order, run.Host().swap_hex_bytes);
    if (operation == DeviceOperation::opWrite || operation == DeviceOperation::opVerify) {
      if (!args.code.empty()) {
        run.Host().code_file_exchanged = LoadImage(args.code, run.Code(), layout);
        // A toolchain's HEX file may carry more than program memory (configuration, ID locations, data
        // EEPROM): those areas take part too, unless --areas chose; a --set still has the last word.
        for (const std::size_t row : run.Device().TakeFileSections(run.Code(), run.Eeprom()))
          if (inputs.named_areas.empty()) run.Device().State().SetAreaTicked(row, true);
        for (const std::string& setting : args.settings) {
          const std::size_t eq = setting.find('=');
          run.Device().State().SetParamByChoiceText(setting.substr(0, eq), setting.substr(eq + 1));
        }
      }
      if (!args.eeprom.empty()) {
        ImageFileOptions eeprom = layout;
        eeprom.eeprom_image = true;
        run.Host().eeprom_file_exchanged = LoadImage(args.eeprom, run.Eeprom(), eeprom);
      }
      run.Host().code_file = args.code;
      run.Host().eeprom_file = args.eeprom;
    }
    if (args.no_erase && run.Device().EraseBeforeWrite()) run.Device().SetEraseBeforeWrite(false);
    if (args.overwrite_calibration && run.Device().KeepCalibration()) run.Device().SetKeepCalibration(false);
    std::set<std::string> overrides;
    if (args.force) overrides.insert("--force");
    if (args.force_fuses) overrides.insert("--force-fuses");
    for (const std::size_t i : run.Device().State().TickedAreas())
      report.areas.push_back(run.Device().Areas()[i]);
    trace.Open();  // the command line and its files are checked: nothing the trace could hit is left
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&started] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    CommandObserver observer(operation, ProgressModeOf(args.quiet, args.progress),
                             ResolveByFlags(std::move(overrides)), run.Device(),
                             [&simulator] { simulator.SaveState(); });
    OperationRequest request;
    request.operation = operation;
    request.verify_after_write = !args.no_verify;
    request.settings = run.Settings();
    const PipelineResult result = run.Run(request, observer, args.timeout, 3);
    run.ThrowIfStopped(result);
    const bool verify_write = result.VerifyAfterWrite() != nullptr;
    DeviceCore& device = run.Device();
    for (const StepReport& step : result.steps)
      if (step.step == operation && !step.settings_first && !step.note.empty())
        std::cerr << step.note << '\n';
    if (operation == DeviceOperation::opRead) {
      // Both files or neither: one that cannot be saved leaves the other as it was too.
      SaveGroup outputs;
      std::cout.flush();
      if (!args.code.empty()) SaveImage(args.code, run.Code(), layout);
      if (!args.eeprom.empty()) SaveImage(args.eeprom, run.Eeprom(), layout);
      outputs.CommitAll();
      report.parameters = run.ParameterLines();
      // With an image on standard output the parameter lines go to standard error.
      std::ostream& lines = args.code == "-" || args.eeprom == "-" ? std::cerr : std::cout;
      if (!args.json)
        for (const std::string& line : report.parameters) lines << line << '\n';
    }
    // A trace that lost lines is no trace to rely on: the run fails, after its results were kept.
    trace.Finish();
    report.seconds = seconds();
    report.result = "ok";
    report.signature = ChipSignatureOf(run.Device());
    const bool compared =
        operation == DeviceOperation::opVerify || operation == DeviceOperation::opBlankCheck || verify_write;
    if (compared) {
      report.differences = device.Errors();
      if (!device.Errors().empty()) report.result = "differences";
      if (!args.json) {
        for (const std::string& line : device.Errors()) std::cout << line << '\n';
        if (device.Errors().empty() && operation == DeviceOperation::opBlankCheck)
          std::cout << Tr("Device is blank") << '\n';
      }
    }
    if (!args.json && !args.quiet) {
      // Nothing is skipped here: the command line writes every settings area it was given or refuses.
      CommandResult summary{operation, {}, std::nullopt, 0, report.seconds};
      const std::vector<std::size_t>& acted_on = result.Main()->areas;
      summary.areas = operation == DeviceOperation::opWrite || operation == DeviceOperation::opVerify
                          ? DataAmountsOf(device.Areas(), acted_on, run.Host())
                          : AmountsOf(device.Areas(), acted_on);
      if (verify_write) summary.verify_differences = device.DifferenceCount();
      if (operation == DeviceOperation::opVerify || operation == DeviceOperation::opBlankCheck)
        summary.differences = device.DifferenceCount();
      std::cout.flush();
      std::cerr << CommandSummary(args.device, args.port, summary) << '\n';
    }
    if (compared && !device.Errors().empty()) throw CommandExit(kExitDifferences);
  } catch (const EUsageError& e) {
    std::cerr << WithPlainLineEnds(e.what()) << '\n';
    throw CommandExit(kExitUsage);
  } catch (const EOperationRefused& e) {
    std::cerr << WithPlainLineEnds(RefusalText(e.Finding())) << '\n';
    throw CommandExit(kExitUsage);
  }
}

void AddOperation(CLI::App& app, const char* name, const char* help, DeviceOperation operation) {
  auto args = std::make_shared<DeviceArguments>();
  CLI::App* command = app.add_subcommand(name, Tr(help));
  command->add_option("--device", args->device, Tr("Device name, as listed by 'devices'"))->required();
  command->add_option(
      "--port", args->ports,
      Tr("Serial port: Com1..Com4, a device path, sim, or an FTDI adapter in bit-bang mode (ftdi:, "
         "ftdi:SERIAL, ftdi:VID:PID[:INDEX]; 'ports' lists them); several --port run the operation on each "
         "at once"));
  command->add_option("--ports", args->ports_file,
                      Tr("File of ports, one a line, to run the operation on at once (as several --port)"));
  // How a run for several ports hands its result to the run that started it.
  command->add_option("--report-fd", args->report_fd)->group("");
  command->add_option("--adapter", args->adapter,
                      Tr("In-circuit adapter: lines (on the port's lines, the default) or arduino-isp (an "
                         "Arduino running ArduinoISP on the port)"));
  if (operation != DeviceOperation::opErase)
    command->add_option("--areas", args->areas,
                        Tr(operation == DeviceOperation::opWrite || operation == DeviceOperation::opVerify
                               ? TrMark("Areas by type or caption, comma-separated (default: those of "
                                        "--code, --eeprom and the --set keys)")
                               : TrMark("Areas by type or caption, comma-separated (default: all)")));
  if (operation == DeviceOperation::opRead || operation == DeviceOperation::opVerify ||
      operation == DeviceOperation::opWrite) {
    command->add_option(
        "--code", args->code,
        Tr("Program memory image file (Intel HEX, S-record, ELF or binary, by extension or content)"));
    command->add_option("--eeprom", args->eeprom,
                        Tr("Data EEPROM image file (as --code; from an ELF file its EEPROM section)"));
    AddByteOrderOption(*command, args->byte_order, Tr("low-first for the families whose HEX files are"));
  }
  if (operation == DeviceOperation::opWrite)
    command->add_option(
        "--set", args->settings,
        Tr("Select CHOICE of parameter KEY before writing (KEY=CHOICE; a text parameter such as "
           "the PIC ID takes the text: ID=12AB); 'params' lists them. Settings the chip can give back are "
           "read first, so that the other keys keep the chip's values"));
  if (operation == DeviceOperation::opVerify)
    command->add_option("--set", args->settings,
                        Tr("Check that parameter KEY holds CHOICE (KEY=CHOICE); 'params' lists them"));
  if (operation == DeviceOperation::opWrite || operation == DeviceOperation::opErase) {
    command->add_flag("--force", args->force, Tr("Go on when the chip's signature is not the device's"));
    command->add_flag(
        "--overwrite-calibration", args->overwrite_calibration,
        Tr("Do not keep the chip's factory calibration across the erase (the PIC12F629/675 OSCCAL word at "
           "3FFh and band-gap bits): write the image's word and the BG parameter instead, or leave them "
           "erased"));
    if (operation == DeviceOperation::opWrite) {
      command->add_flag("--no-verify", args->no_verify, Tr("Do not read the chip back after writing"));
      command->add_flag("--no-erase", args->no_erase,
                        Tr("Do not erase the chip before writing its flash (where Write erases first)"));
      command->add_flag(
          "--force-fuses", args->force_fuses,
          Tr("Write fuse choices that can lock the chip out of serial programming or stop its clock"));
    }
  }
  CLI::Option* timeout =
      command
          ->add_option("--timeout", args->timeout,
                       Tr("Seconds of silence after which the operation ends, also while a reply is due "
                          "(0: no time-out, wait for ever)"))
          ->check(CLI::Range(0, 86400));
  command->add_option(
      "--baud", args->baud,
      Tr("Port speed in bit/s: 110 ... 256000, as the port dialog lists them (default 9600; 19200 with "
         "--adapter arduino-isp)"));
  command->add_option("--parity", args->parity, Tr("None, Odd, Even, Mark or Space (default None)"));
  command->add_option("--data-bits", args->data_bits, Tr("4, 5, 6, 7 or 8 (default 8)"));
  command->add_option("--stop-bits", args->stop_bits, Tr("1, 1.5 or 2 (default 1)"));
  command->add_option("--flow", args->flow,
                      Tr("Flow control: None, CTS, DTR, Software, Default or Zembrix (default Zembrix, the "
                         "programmer's own)"));
  command->add_option("--wiring", args->wiring,
                      Tr("The in-circuit adapter's pins on its lines, ROLE=LINE words (roles VPP, CLOCK, "
                         "DATAOUT, DATAIN, POWER; lines TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI, \"!\" before "
                         "an inverted one, - for none); roles left out keep the family's wiring"));
  command->add_option("--ftdi-invert", args->ftdi_invert,
                      Tr("With an ftdi: port: the D0..D7 lines the cable inverts (0xFF for the FTDI "
                         "USB-RS232 cables, 0 for a TTL-level chip; default 0)"));
  command->add_option("--bit-clock", args->bit_clock,
                      Tr("With an ftdi: port: pin states per second (default 200000, safe for a chip "
                         "on a 1 MHz clock)"));
  command->add_option("--sim-state", args->sim_state,
                      Tr("With --port sim: file keeping the chip's memories"));
  command->add_option("--catalogue", args->catalogue,
                      Tr("Read the device catalogue from this directory only"));
  command->add_option(
      "--trace", args->trace,
      Tr("Write every byte sent and received and every line change, time-stamped, to FILE (- for "
         "standard error)"));
  command->add_flag("--json", args->json, Tr("Print the result as JSON on standard output"));
  command->add_flag("--quiet,-q", args->quiet,
                    Tr("Print neither the progress nor the summary line (errors and listings still)"));
  command
      ->add_option("--progress", args->progress,
                   Tr("json: the progress as one JSON object a line on standard error (operation, area, "
                      "done, total, elapsed) and the result as --json; none: no progress"))
      ->check(CLI::IsMember({"json", "none"}));
  command->callback([name, operation, args, timeout] {
    args->timeout_given = timeout->count() > 0;
    if (args->progress == "json") args->json = true;
    try {
      const std::vector<std::string> ports = CommandPorts(args->ports, args->ports_file);
      if (ports.size() > 1 && args->report_fd < 0) throw CommandExit(RunOnPorts(ports, args->json));
      args->port = ports.front();
    } catch (const EUsageError& e) {
      std::cerr << e.what() << '\n';
      throw CommandExit(kExitUsage);
    }
    OperationReport report;
    report.operation = name;
    report.device = args->device;
    report.port = args->port;
    const auto print = [&] {
      if (args->report_fd >= 0) {
        const std::string text = OperationReportJson(report) + "\n";
        if (::write(args->report_fd, text.data(), text.size()) < 0) {
          // The run that started this one reports the port as failed.
        }
      } else if (args->json) {
        std::cout << OperationReportJson(report) << '\n';
      }
    };
    try {
      RunDeviceCommand(operation, *args, report);
    } catch (const CommandExit&) {
      if (report.result.empty()) report.result = "failed";
      print();
      throw;
    } catch (const std::exception& e) {
      report.result = "failed";
      report.error = e.what();
      print();
      throw;
    }
    print();
  });
}

}  // namespace

void AddDeviceCommands(CLI::App& app) {
  struct ListArguments {
    std::string catalogue;
    std::string device;
    bool json = false;
  };
  auto list = std::make_shared<ListArguments>();
  CLI::App* devices = app.add_subcommand("devices", Tr("List the devices of the catalogue"));
  devices->add_option("--catalogue", list->catalogue,
                      Tr("Read the device catalogue from this directory only"));
  devices->add_flag("--json", list->json, Tr("Print the list as JSON on standard output"));
  devices->callback([list] { RunDevices(list->catalogue, list->json); });

  auto params_args = std::make_shared<ListArguments>();
  CLI::App* params =
      app.add_subcommand("params", Tr("List a device's parameters and their choices, for --set"));
  params->add_option("--device", params_args->device, Tr("Device name, as listed by 'devices'"))->required();
  params->add_option("--catalogue", params_args->catalogue,
                     Tr("Read the device catalogue from this directory only"));
  params->add_flag("--json", params_args->json, Tr("Print the list as JSON on standard output"));
  params->callback([params_args] {
    try {
      PrintParams(LoadCatalogue(params_args->catalogue), params_args->device, params_args->json);
    } catch (const EUsageError& e) {
      std::cerr << e.what() << '\n';
      throw CommandExit(kExitUsage);
    }
  });

  for (const OperationRow& row : Operations()) AddOperation(app, row.command, row.help, row.operation);
}

}  // namespace zembrix
