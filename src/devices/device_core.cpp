// The device core: description, parameter and area state, the operation engine and the routine guard.
#include "devices/device_core.h"

#include <cctype>
#include <cstdio>

#include "devices/operation_summary.h"
#include "devices/parameters.h"
#include "devices/verify_listing.h"
#include "image/value_width.h"
#include "link/comm_errors.h"
#include "link/send_thread.h"
#include "link/serial_port.h"
#include "text/translate.h"

namespace zembrix {

OperationStatus StatusOf(DeviceOperation operation) {
  const OperationRow& row = OperationRowOf(operation);
  return {row.status, row.colour};
}

DeviceCore::DeviceCore(DeviceHost& host) : host_(host), comm_(host.comm) {}

DeviceCore::~DeviceCore() {
  // A frame is not destroyed while its operation runs in normal use; if it is, the thread is stopped first
  // so that it never reaches a destroyed frame.
  if (thread_slot_.RequestStop(true)) thread_slot_.WaitUntilClear();
  // The port this device opened (the in-circuit families keep it open between operations) is released
  // with it, so that the next device or a port change finds it free.
  if (comm_ != nullptr && comm_->IsOpen()) {
    try {
      comm_->Close();
    } catch (...) {
      // A port that fails to close is gone anyway; the device must still go.
    }
  }
  host_.code_tab_caption = kCodeTabDefaultCaption;
  host_.eeprom_tab_visible = false;
  if (host_.changed) host_.changed();
}

std::optional<DescriptionError> DeviceCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                              const std::string& name) {
  DeviceName = name;
  ItemCaption = catalogue.ReadString("Chip " + name, "ItemCaption");
  InitClass = catalogue.ReadString("Chip " + name, "InitClass");
  comm_ = host_.comm;
  return ReadDescription(catalogue, name);
}

std::optional<DescriptionError> DeviceCore::ReadDescription(const DeviceCatalogue& catalogue,
                                                            const std::string& name) {
  DeviceDescription description;
  auto error = zembrix::ReadDescription(catalogue, name, description);
  state_.Load(std::move(description));
  for (std::size_t i = 0; i < Areas().size(); ++i) {
    try {
      ApplyAreaToGrid(i);
    } catch (const std::exception& e) {
      if (!error) error = DescriptionError{"Area_" + std::to_string(i + 1) + "_data", e.what()};
    }
  }
  if (host_.changed) host_.changed();
  return error;
}

namespace {

// The chip's sizes are one undoable step; an image without unsaved work stays without it, since sizing
// it to the chip is no work of the user's that leaving could lose.
void ApplySetupToDocument(const GridSetup& setup, ImageDocument& document) {
  const bool was_saved = !document.IsModified();
  document.Change([&](MemoryImage& image) { ApplyGridSetup(setup, image); });
  if (was_saved) document.MarkSaved();
}

}  // namespace

void DeviceCore::ApplyAreaToGrid(std::size_t area_index) {
  if (area_index >= Areas().size()) return;
  const GridSetup setup = zembrix::ApplyAreaToGrid(Areas()[area_index]);
  switch (setup.target) {
    case GridSetup::Target::kCode:
      host_.code_tab_caption = setup.TabCaption;
      if (host_.code != nullptr) ApplySetupToDocument(setup, *host_.code);
      host_.chip_to_max = setup.ChipRangeMax;
      host_.chip_from_max = setup.ChipRangeMax;
      break;
    case GridSetup::Target::kEeprom:
      host_.eeprom_tab_visible = true;
      host_.eeprom_tab_caption = setup.TabCaption;
      if (host_.eeprom != nullptr) ApplySetupToDocument(setup, *host_.eeprom);
      break;
    case GridSetup::Target::kNone:
      break;
  }
}

void DeviceCore::MarkTransferredImages(DeviceOperation operation) {
  for (std::size_t row : state_.TickedAreas()) {
    const AreaKind kind = Areas()[row].Kind;
    ImageDocument* document = kind == AreaKind::akCode     ? host_.code
                              : kind == AreaKind::akEeprom ? host_.eeprom
                                                           : nullptr;
    if (document == nullptr) continue;
    document->MarkSaved();
    // What was read replaced the file's contents: a Save must not put the chip's bytes into that file.
    if (operation == DeviceOperation::opRead) document->SetReadFromChip(ItemCaption);
  }
}

void DeviceCore::CheckConnected() {
  if (!needs_connect_) {
    connected_ = true;
    return;
  }
  if (connected_) return;
  if (connect_handler_) connect_handler_(*this);
  if (!connected_) throw EAbort();
}

void DeviceCore::ReInit() {
  connected_ = false;
  CheckConnected();
}

std::int64_t DeviceCore::DifferenceCount() const {
  return DifferenceTotal(errors_, unlisted_errors_);
}

void DeviceCore::StartThread(OperationObserver& observer) {
  verify_after_write_armed_ = false;
  {
    std::lock_guard lock(refusal_mutex_);
    last_refusal_.reset();
  }
  StartThreadWith(routine_, observer);
}

void DeviceCore::StartThreadWith(std::function<void()> work, OperationObserver& observer) {
  if (thread_slot_.IsSet() || comm_ == nullptr) throw EAbort();
  unlisted_errors_ = 0;
  auto thread = TSendThread::Create(true, *comm_);
  if (!thread_slot_.Assign(thread)) throw EAbort();
  last_thread_ = thread;
  observer_ = &observer;
  percent_ = 0;
  thread->OnDone = [this] { ThreadDone(); };
  if (work) thread->OnRun = std::move(work);
  if (observer.KeepsThreadExceptions())
    thread->OnException = [&observer](const std::string& text) { observer.ThreadException(text); };
  thread->Resume();
}

void DeviceCore::ThreadDone() {
  thread_slot_.Clear();
}

void DeviceCore::RequestStop(bool terminate) {
  thread_slot_.RequestStop(terminate);
}

void DeviceCore::WaitThreadDone() {
  thread_slot_.WaitUntilClear();
}

void DeviceCore::WaitThreadFinished() {
  if (last_thread_) last_thread_->WaitFor();
}

bool DeviceCore::ThreadRunning() const {
  return thread_slot_.IsSet();
}

TSendThread& DeviceCore::Thread() {
  auto thread = thread_slot_.Get();
  if (!thread) throw EAbort();
  // The thread keeps itself alive while its routine runs, which is the only time routines ask for it.
  return *thread;
}

void DeviceCore::ResetProgress() {
  percent_ = 0;
  OperationObserver* observer = observer_;
  if (observer != nullptr) Thread().SyncCall([observer] { observer->ResetProgress(); });
}

void DeviceCore::ShowProgress(int percent) {
  percent_ = percent;
  OperationObserver* observer = observer_;
  if (observer != nullptr) Thread().SyncCall([observer, percent] { observer->ShowProgress(percent); });
}

void DeviceCore::PostFinished() {
  OperationObserver* observer = observer_;
  if (observer != nullptr) observer->OperationFinished();
}

namespace {

std::string SizeText(std::int64_t bytes) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(bytes));
  return std::to_string(bytes) + " bytes (" + hex + ")";
}

// Words with bits the area's memory does not have (above 3FFF in a 14-bit PIC area) would be written
// without them and then fail their verify: refused before anything is sent, naming where they are.
std::optional<OperationFinding> WideWordsFinding(const TAreaData& area, const MemoryImage& image,
                                                 const std::string& source) {
  const auto mask = CellValueMask(image);
  if (!mask) return std::nullopt;
  constexpr std::size_t kListed = 3;
  const std::int64_t cells = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  const WideCells wide = FindCellsWiderThan(image, *mask, cells, kListed);
  if (wide.count == 0) return std::nullopt;
  std::string places;
  for (std::int64_t cell : wide.first) {
    char text[40];
    std::snprintf(text, sizeof text, "%.4llX (%.2X%.2X)",
                  static_cast<unsigned long long>(image.BegAddr() + cell), image.GetByte(2 * cell),
                  image.GetByte(2 * cell + 1));
    places += (places.empty() ? "" : ", ") + std::string(text);
  }
  if (wide.count > static_cast<std::int64_t>(wide.first.size())) places += ", ...";
  char limit[8];
  std::snprintf(limit, sizeof limit, "%.4X", *mask);
  OperationFinding finding;
  finding.kind = FindingKind::kRefuse;
  finding.rule = "wide-words";
  finding.text = TrFormat(
      "%s holds %s wider than the %s-bit words of the area %s (above %s), at %s. The chip's words cannot "
      "hold the "
      "bits above, so a write would lose them and a verify fail; FFFF is taken as erased.",
      {source, TrCounted("%s word", "%s words", wide.count), std::to_string(area.Width), area.Caption, limit,
       places});
  return finding;
}

}  // namespace

void DeviceCore::ResetProgressOnMain() {
  percent_ = 0;
  if (OperationObserver* observer = observer_) observer->ResetProgress();
}

void DeviceCore::ShowProgressOnMain(int percent) {
  percent_ = percent;
  if (OperationObserver* observer = observer_) observer->ShowProgress(percent);
}

std::vector<OperationFinding> DeviceCore::FindingsBefore(DeviceOperation operation) const {
  std::vector<OperationFinding> findings;
  if (operation != DeviceOperation::opWrite && operation != DeviceOperation::opVerify) return findings;
  for (std::size_t i : state_.TickedAreas()) {
    const TAreaData& area = Areas()[i];
    const GridSetup setup = zembrix::ApplyAreaToGrid(area);
    const bool code = setup.target == GridSetup::Target::kCode;
    const ImageDocument* document = code                                         ? host_.code
                                    : setup.target == GridSetup::Target::kEeprom ? host_.eeprom
                                                                                 : nullptr;
    if (document == nullptr) continue;
    const MemoryImage* image = &document->Image();
    const std::int64_t area_bytes = std::int64_t{setup.DataCount};
    const std::string& file = code ? host_.code_file : host_.eeprom_file;
    // The command line names the file it loaded; the window the image and the file it came from.
    std::string source = TrFormat("File %s", {file});
    if (file.empty()) {
      source = TrFormat("The %s image", {setup.TabCaption});
      if (!document->FileName().empty()) source += " (" + document->FileName() + ")";
    }
    if (auto wide = WideWordsFinding(area, *image, source)) findings.push_back(std::move(*wide));
    const bool exchanged = file.empty() ? document->FileExchanged()
                           : code       ? host_.code_file_exchanged
                                        : host_.eeprom_file_exchanged;
    const std::int64_t extent = ImageDataExtent(*image, exchanged);
    if (extent <= area_bytes) continue;
    OperationFinding finding;
    finding.kind = FindingKind::kAsk;
    finding.rule = "outside-area";
    finding.text = TrFormat(
        "%s holds data up to %s, but the area %s holds %s; the data beyond it would not "
        "reach the chip.",
        {source, SizeText(extent), area.Caption, SizeText(area_bytes)});
    finding.question = Tr(operation == DeviceOperation::opWrite ? TrMark("Write only what fits?")
                                                                : TrMark("Verify only what fits?"));
    findings.push_back(std::move(finding));
  }
  if (operation == DeviceOperation::opWrite) {
    for (const DeviceState::UnconfirmedArea& area : state_.UnconfirmedFuseWrites())
      findings.push_back(UnreadFusesFinding(area));
  }
  return findings;
}

OperationFinding DeviceCore::UnreadFusesFinding(const DeviceState::UnconfirmedArea& area) const {
  OperationFinding finding;
  finding.kind = FindingKind::kAsk;  // no flag lets it through: --set says what to write instead
  finding.rule = "unread-fuses";
  finding.text =
      TrFormat("Writing %s would program settings that were neither read from the chip nor chosen:",
               {Areas()[area.area].Caption});
  for (std::int32_t param : area.params) {
    const TNodeData& node = Nodes()[static_cast<std::size_t>(param)];
    // A caption that starts with the key names it already ("CKDIV8 (clock divided by 8): Programmed").
    const bool caption_names_key = node.Caption.rfind(node.Key, 0) == 0;
    finding.text += "\n    " + (caption_names_key ? node.Text : node.Key + " (" + node.Text + ")");
  }
  if (Areas()[area.area].Readable) {
    finding.text +=
        Tr("\nThey would replace the chip's own settings. Read the chip first or choose each setting (on the "
           "command line: --set KEY=CHOICE), or leave the area out.");
  } else {
    // Reading first cannot help: the programmer gives nothing back for this area.
    finding.text += TrFormat(
        "\n%s cannot read these settings back from the chip: the settings shown are the ones that will be "
        "written. Check each of them (on the command line: --set KEY=CHOICE), or leave the area out.",
        {ItemCaption});
  }
  finding.question = Tr("Write them anyway?");
  return finding;
}

void DeviceCore::ConfirmFinding(const OperationFinding& finding) {
  bool go_on = false;
  Thread().SyncCall([&] { go_on = finding_resolver_ && finding_resolver_(finding); });
  if (go_on) return;
  {
    std::lock_guard lock(refusal_mutex_);
    last_refusal_ = finding;
  }
  throw EOperationRefused(finding);
}

void DeviceCore::CheckChipSignature(DeviceOperation operation, const std::string& chip_signature) {
  const std::string& signature = state_.Signature();
  if (signature.empty()) return;
  std::string chip = chip_signature;
  for (char& c : chip) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  state_.SetChipSignature(chip);
  if (chip == signature) return;
  const bool erase = operation == DeviceOperation::opErase;
  OperationFinding finding;
  finding.kind = FindingKind::kAsk;
  finding.rule = "signature";
  finding.text = TrFormat(
      "The chip answers with the signature %s, but %s has the signature %s: it is not the "
      "chosen device.",
      {chip, ItemCaption, signature});
  finding.cli_override = "--force";
  finding.question = Tr(erase ? TrMark("Erase it anyway?") : TrMark("Write it anyway?"));
  ConfirmFinding(finding);
}

std::optional<OperationFinding> DeviceCore::LastRefusal() const {
  std::lock_guard lock(refusal_mutex_);
  return last_refusal_;
}

}  // namespace zembrix
