// File commands of the main window: open and save through the two dialogs, the recent-files entries of
// the "File" menu, the caption, and the question before unsaved changes would be lost.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>

#include "devices/device_switch.h"
#include "files/file_errors.h"
#include "files/image_file.h"
#include "files/image_formats.h"
#include "ui/devices/device_frame.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

std::string LocalPath(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

// The recent-files kind a format is stored as.
int KindOfFormat(ImageFileFormat format) {
  return ImageFormatOf(format).recent_kind;
}

}  // namespace

void TfrmMain::OpenFileExecute() {
  FileDialogRequest request;
  request.parent = this;
  request.mode = FileDialogRequest::Mode::Open;
  request.caption = tr("Open file");
  // Every entry lists every file: the entry chosen, not the extension, decides the format.
  const std::vector<ImageFileFormat> entries = OpenDialogFormats();
  for (const ImageFileFormat format : entries) {
    request.filters.push_back(tr(ImageFormatOf(format).open_filter));
    request.filter_patterns.push_back("*");
  }
  request.selected_filter = 0;
  request.proposed_name = open_dialog_file_name_;
  if (active_grid_->Image().IsWord()) request.low_byte_first = SwapHexBytes;
  // The entry starts at the one a name's extension suggests; the user's choice still decides.
  request.filter_of_name = [&entries](const QString& name) {
    const std::optional<ImageFileFormat> format = FormatOfExtension(LocalPath(name));
    const auto entry = std::find(entries.begin(), entries.end(), format);
    return format && entry != entries.end() ? static_cast<int>(entry - entries.begin()) : -1;
  };
  const std::optional<FileDialogResult> chosen = AskFileName(request);
  if (!chosen) return;
  open_dialog_file_name_ = chosen->file_name;
  // An entry the dialog could not name loads as the first one, the start choice.
  const int entry = chosen->filter_index >= 0 && chosen->filter_index < static_cast<int>(entries.size())
                        ? chosen->filter_index
                        : 0;
  OpenImageFile(chosen->file_name, KindOfFormat(entries[entry]), chosen->low_byte_first);
}

void TfrmMain::MRUManagerClick(const QString& recent_name, int kind) {
  if (!QFileInfo::exists(recent_name)) {
    // A file that is gone leaves the list, with a word why.
    recent_files_.Remove(recent_name.toStdString());
    RebuildRecentFilesMenu();
    ShowErrorBox(this,
                 tr("The file \"%1\" no longer exists; it is taken off the recent files.").arg(recent_name));
    return;
  }
  OpenImageFile(recent_name, kind);
}

void TfrmMain::OpenImageFile(const QString& file_name, int kind, std::optional<bool> low_byte_first) {
  if (!ConfirmDiscard(active_grid_)) return;
  const std::optional<ImageFileFormat> format = FormatOfRecentKind(kind);
  if (!format) return;
  ImageDocument& document = active_grid_->Document();
  ImageFileOptions options = FileOptions(low_byte_first.value_or(SwapHexBytes));
  // On the EEPROM page an ELF file gives its EEPROM section.
  options.eeprom_image = active_grid_ == EEPROMGrid;
  const std::int32_t count_before = document.Image().DataCount();
  if (*format == ImageFileFormat::kBinary) {
    // A binary file longer than the image would be cut to it: the user decides.
    const qint64 length = QFileInfo(file_name).size();
    // A file the loader refuses anyway (over 16 MiB) gets its refusal, not this question.
    if (QFileInfo(file_name).isFile() && length > count_before && length <= kMaxImageFileBytes) {
      const QMessageBox::StandardButton answer = AskUser(
          {this, QMessageBox::Question, tr("File larger than the image"),
           tr("The file \"%1\" holds %2 bytes; the image holds %3.\nGrow the image to the file? (No loads "
              "only the first %3 bytes.)")
               .arg(file_name)
               .arg(length)
               .arg(count_before),
           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes});
      if (answer == QMessageBox::Cancel) return;
      options.grow_to_file = answer == QMessageBox::Yes;
    }
  }
  // One undoable step; a loader that raised (a refused size included) left the image as it was and
  // skipped all of this.
  // A toolchain's HEX file may hold more than program memory: the open device moves its other sections
  // (configuration, ID locations, data EEPROM) where they belong and ticks their areas.
  auto* device = qobject_cast<TfrmDevice*>(DeviceFrame());
  const bool device_file = device != nullptr && active_grid_ == CodeGrid;
  document.Change([&](MemoryImage& image) {
    LoadImageFile(LocalPath(file_name), *format, image, options);
    if (!device_file) return;
    EEPROMGrid->Document().Change([&](MemoryImage& eeprom) {
      for (const std::size_t row : device->Core().TakeFileSections(image, eeprom))
        device->Core().State().SetAreaTicked(row, true);
    });
  });
  document.MarkSaved();
  document.SetFile(file_name.toStdString(), kind, LoadExchanges(document.Image(), options.swap_hex_bytes));
  recent_files_.Add(file_name.toStdString(), kind);
  RebuildRecentFilesMenu();
  file_name_ = file_name;
  SetCaptionFromFile();
  UpdateStatusBar();
  ShowGridRange();
  const std::int32_t count_after = document.Image().DataCount();
  if (count_after > count_before)
    statusBar()->showMessage(
        tr("The image grew from %1 to %2 bytes to hold the file.").arg(count_before).arg(count_after), 15000);
}

void TfrmMain::FitImagesToByteOrder() {
  for (THexGrid* grid : {CodeGrid, EEPROMGrid}) {
    ImageDocument& document = grid->Document();
    const ByteOrderFit fit = ByteOrderFitOf(document, SwapHexBytes);
    if (fit == ByteOrderFit::kFits) continue;
    const QString file = QString::fromStdString(document.FileName());
    const QString order = SwapHexBytes ? tr("low byte first") : tr("high byte first");
    const QString caption = PageControl1->tabText(PageControl1->indexOf(grid));
    if (fit == ByteOrderFit::kAskFirst &&
        AskUser({this, QMessageBox::Question, tr("Byte order of the words"),
                 tr("The image \"%1\" was loaded from \"%2\" with the bytes of each word in the other order "
                    "than this device takes them (%3).\nLoad the file again for this device? The changes "
                    "made to the image since are lost.\n(No keeps the image as it is: its words would reach "
                    "the chip with their two bytes exchanged.)")
                     .arg(caption, file, order),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes}) != QMessageBox::Yes)
      continue;
    RunShowingErrors(this, [&] {
      ReloadInByteOrder(document, SwapHexBytes, grid == EEPROMGrid);
      // The reloaded words may hold what the device cannot keep: that stays said too.
      const QString wide = WideCellsLine(document);
      statusBar()->showMessage(
          tr("\"%1\" was loaded again for the device: its words read %2.").arg(file, order) +
              (wide.isEmpty() ? QString() : "  " + wide),
          15000);
    });
  }
  UpdateStatusBar();
  RunShowingErrors(this, [this] { ShowGridRange(); });
}

void TfrmMain::OpenNamedFile(const QString& file_name) {
  // The name's extension decides, else the file's first bytes (a HEX record mark), else binary.
  const std::optional<ImageFileFormat> format = LoadFormatOfFile(LocalPath(file_name));
  OpenImageFile(file_name, KindOfFormat(format.value_or(ImageFileFormat::kBinary)));
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  // Dropped on a grid, the file goes into that grid's image.
  QWidget* target = childAt(event->position().toPoint());
  for (THexGrid* grid : {CodeGrid, EEPROMGrid})
    if (target != nullptr && (target == grid || grid->isAncestorOf(target)))
      PageControl1->setCurrentWidget(grid);
  event->acceptProposedAction();
  const QString name = urls.front().toLocalFile();
  RunShowingErrors(this, [&] { OpenNamedFile(name); });
}

void TfrmMain::NewFileExecute() {
  if (!ConfirmDiscard(active_grid_)) return;
  // An erased image of the same size and cells: one undoable step.
  ImageDocument& document = active_grid_->Document();
  document.Change([](MemoryImage& image) {
    const std::int32_t count = image.DataCount();
    image.SetDataCount(0);
    image.SetDataCount(count);
  });
  document.MarkSaved();
  document.SetFile(std::string(), -1);
  file_name_.clear();
  setWindowTitle("Zembrix: " + tr("New"));
  UpdateStatusBar();
}

void TfrmMain::SaveExecute() {
  const QString name = QString::fromStdString(active_grid_->Document().FileName());
  if (name.isEmpty()) {
    SaveFileExecute();
    return;
  }
  SaveGridToFile(active_grid_, name, active_grid_->Document().FileExchanged());
}

void TfrmMain::SaveFileExecute() {
  save_dialog_file_name_ = ProposedSaveName(active_grid_);
  SaveImageFile();
}

QString TfrmMain::ProposedSaveName(THexGrid* grid) const {
  // An image read from a chip is not its old file's: the dialog offers no name that would replace it.
  if (!grid->Document().ChipName().empty()) return QString();
  const QString own = QString::fromStdString(grid->Document().FileName());
  return own.isEmpty() ? file_name_ : own;
}

bool TfrmMain::SaveLowByteFirst(THexGrid* grid) const {
  // A file's words go back the way they came; an image from no file takes the open device's order.
  const ImageDocument& document = grid->Document();
  return document.FileName().empty() ? SwapHexBytes : document.FileExchanged();
}

bool TfrmMain::SaveImageFile() {
  return SaveGridThroughDialog(active_grid_);
}

bool TfrmMain::SaveGridThroughDialog(THexGrid* grid) {
  struct Refresh {
    TfrmMain* window;
    ~Refresh() { window->UpdateStatusBar(); }
  } refresh{this};
  FileDialogRequest request;
  request.parent = this;
  request.mode = FileDialogRequest::Mode::Save;
  request.caption = tr("Save file");
  for (const ImageFileFormat format : OpenDialogFormats()) {
    const ImageFormat& row = ImageFormatOf(format);
    if (!row.save_filter) continue;
    request.filters.push_back(tr(row.save_filter));
    request.filter_patterns.push_back(QString::fromLatin1(row.save_pattern));
  }
  request.filters.push_back(tr("Any file (*.*)"));
  request.filter_patterns.push_back("*");
  request.proposed_name = save_dialog_file_name_;
  if (grid->Image().IsWord()) request.low_byte_first = SaveLowByteFirst(grid);
  const std::optional<FileDialogResult> chosen = AskFileName(request);
  if (!chosen) return false;
  const QString name = chosen->file_name;
  save_dialog_file_name_ = name;
  return SaveGridToFile(grid, name, chosen->low_byte_first.value_or(SaveLowByteFirst(grid)));
}

bool TfrmMain::SaveGridToFile(THexGrid* grid, const QString& name, bool low_byte_first) {
  // The extension of the name as typed decides the format; nothing is appended to it.
  const std::string path = LocalPath(name);
  const ImageFileFormat format = SaveFormatOfFileName(path);
  zembrix::SaveImageFile(path, format, grid->Image(), FileOptions(low_byte_first));
  const int kind = KindOfFormat(format);
  grid->Document().MarkSaved();
  grid->Document().SetFile(name.toStdString(), kind, LoadExchanges(grid->Image(), low_byte_first));
  recent_files_.Add(name.toStdString(), kind);
  RebuildRecentFilesMenu();
  file_name_ = name;
  SetCaptionFromFile();
  return true;
}

ImageFileOptions TfrmMain::FileOptions(bool low_byte_first) {
  ImageFileOptions options;
  options.swap_hex_bytes = low_byte_first;
  // Binary files of word memories follow the same exchange, so that a .bin and a .hex that a toolchain
  // wrote from one firmware give the same image, and a saved file reloads as it was.
  options.swap_binary = low_byte_first;
  return options;
}

void TfrmMain::SetCaptionFromFile() {
  const std::string& chip = active_grid_->Document().ChipName();
  QString name = file_name_.isEmpty() ? tr("New") : file_name_;
  if (!chip.empty()) name = tr("%1 (read from the chip)").arg(QString::fromStdString(chip));
  // A star while the image shown holds changes that are not saved.
  setWindowTitle("Zembrix: " + name + (active_grid_->Document().IsModified() ? " *" : ""));
}

bool TfrmMain::ConfirmDiscard(THexGrid* grid) {
  if (!grid->Document().NeedsSaving()) return true;
  const int tab = PageControl1->indexOf(grid);
  const QString caption = PageControl1->tabText(tab);
  const QMessageBox::StandardButton answer =
      AskUser({this, QMessageBox::Question, tr("Unsaved changes"),
               tr("The image \"%1\" has changes that are not saved.\nSave them first?").arg(caption),
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes});
  if (answer == QMessageBox::No) return true;
  if (answer != QMessageBox::Yes) return false;
  bool saved = false;
  RunShowingErrors(this, [&] {
    save_dialog_file_name_ = ProposedSaveName(grid);
    saved = SaveGridThroughDialog(grid);
  });
  return saved;
}

void TfrmMain::RebuildRecentFilesMenu() {
  for (QAction* action : recent_actions_) {
    mnFile->removeAction(action);
    action->deleteLater();  // it may be the entry whose click is being handled right now
  }
  recent_actions_.clear();
  int number = 1;
  for (const RecentFiles::Entry& entry : recent_files_.Entries()) {
    const QString name = QString::fromStdString(entry.name);
    QString label = name;
    label.replace('&', "&&");
    auto* action = new QAction(QString("&%1 %2").arg(number).arg(label), mnFile);
    action->setObjectName(QString("MRU%1").arg(number));
    action->setData(entry.kind);
    const int kind = entry.kind;
    connect(action, &QAction::triggered, this,
            [this, name, kind] { RunShowingErrors(this, [&] { MRUManagerClick(name, kind); }); });
    mnFile->insertAction(recent_separator_, action);
    recent_actions_ << action;
    ++number;
  }
  recent_separator_->setVisible(!recent_actions_.isEmpty());
}

}  // namespace zembrix
