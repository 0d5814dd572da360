// The verify listing window and its stored placement (section "TfrmErrorRep" of the settings file).
#include "ui/devices/error_rep_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

#include "devices/verify_listing.h"
#include "files/atomic_file_writer.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

const QString kSection = QStringLiteral("TfrmErrorRep");
const QString kPlacementKey = QStringLiteral("Placement");

QFont ListingFont() {
  QFont font;
  font.setFamilies({"Courier New", "DejaVu Sans Mono", "Liberation Mono", "Monospace"});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(11);
  return font;
}

}  // namespace

TfrmErrorRep::TfrmErrorRep(QWidget* parent) : QDialog(parent) {
  setObjectName("frmErrorRep");
  setWindowTitle(tr("Errors listing"));
  setModal(true);
  setGeometry(255, 105, 359, 409);

  lbTotal = new QLabel(this);
  lbTotal->setObjectName("lbTotal");
  QFont bold = lbTotal->font();
  bold.setBold(true);
  lbTotal->setFont(bold);
  lbTotal->setContentsMargins(6, 4, 6, 2);

  LstBxErrorRep = new QListWidget(this);
  LstBxErrorRep->setObjectName("LstBxErrorRep");
  LstBxErrorRep->setFont(ListingFont());
  LstBxErrorRep->setUniformItemSizes(true);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(52);
  btnCopy = new QPushButton(tr("Copy"), panel);
  btnCopy->setObjectName("btnCopy");
  btnCopy->setToolTip(tr("Copy the listing to the clipboard"));
  connect(btnCopy, &QPushButton::clicked, this, [this] { CopyClick(); });
  btnSave = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Save..."), panel);
  btnSave->setObjectName("btnSave");
  btnSave->setToolTip(tr("Save the listing as a text file"));
  connect(btnSave, &QPushButton::clicked, this, [this] { RunShowingErrors(this, [this] { SaveClick(); }); });
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"), panel);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });
  auto* buttons = new QHBoxLayout(panel);
  buttons->addWidget(btnCopy);
  buttons->addWidget(btnSave);
  buttons->addStretch();
  buttons->addWidget(BitBtn1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lbTotal);
  layout->addWidget(LstBxErrorRep, 1);
  layout->addWidget(panel);

  RestorePlacement();
}

TfrmErrorRep::~TfrmErrorRep() = default;

void TfrmErrorRep::SetLines(const std::vector<std::string>& lines, std::int64_t total) {
  lines_ = lines;
  total_ = total >= 0 ? total : DifferenceTotal(lines, 0);
  lbTotal->setText(QString::fromStdString(DifferenceTotalLine(total_)));
  LstBxErrorRep->clear();
  for (const std::string& line : lines) LstBxErrorRep->addItem(QString::fromStdString(line));
}

QString TfrmErrorRep::ListingText() const {
  return QString::fromStdString(zembrix::ListingText(lines_, total_));
}

void TfrmErrorRep::CopyClick() {
  QApplication::clipboard()->setText(ListingText());
}

void TfrmErrorRep::SaveClick() {
  FileDialogRequest request;
  request.parent = this;
  request.mode = FileDialogRequest::Mode::Save;
  request.caption = tr("Save the listing");
  request.filters = {tr("Text files"), tr("All files")};
  request.filter_patterns = {"*.txt", "*"};
  request.proposed_name = "differences.txt";
  const auto chosen = AskFileName(request);
  if (!chosen) return;
  AtomicFileWriter writer(chosen->file_name.toStdString());
  writer.Write(ListingText().toStdString());
  writer.Commit();
}

void TfrmErrorRep::done(int result) {
  SavePlacement();
  QDialog::done(result);
}

void TfrmErrorRep::RestorePlacement() {
  QSettings settings(TfrmMain::SettingsFilePath(), QSettings::IniFormat);
  settings.beginGroup(kSection);
  const QByteArray geometry = QByteArray::fromBase64(settings.value(kPlacementKey).toString().toLatin1());
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void TfrmErrorRep::SavePlacement() {
  QSettings settings(TfrmMain::SettingsFilePath(), QSettings::IniFormat);
  settings.beginGroup(kSection);
  settings.setValue(kPlacementKey, QString::fromLatin1(saveGeometry().toBase64()));
  settings.endGroup();
  settings.sync();
}

void ShowErrorListing(QWidget* parent, const std::vector<std::string>& lines, std::int64_t total) {
  if (lines.empty()) return;
  TfrmErrorRep window(parent);
  window.SetLines(lines, total);
  window.exec();
}

}  // namespace zembrix
