// The verify listing window and its stored placement (section "TfrmErrorRep" of the settings file).
#include "ui/devices/error_rep_window.h"

#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/main_window.h"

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
  setWindowTitle("Errors listing");
  setModal(true);
  setGeometry(255, 105, 359, 409);

  LstBxErrorRep = new QListWidget(this);
  LstBxErrorRep->setObjectName("LstBxErrorRep");
  LstBxErrorRep->setFont(ListingFont());
  LstBxErrorRep->setUniformItemSizes(true);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setFixedHeight(52);
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "Close", panel);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(120, 9, 111, 35);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LstBxErrorRep, 1);
  layout->addWidget(panel);

  RestorePlacement();
}

TfrmErrorRep::~TfrmErrorRep() = default;

void TfrmErrorRep::SetLines(const std::vector<std::string>& lines) {
  LstBxErrorRep->clear();
  for (const std::string& line : lines) LstBxErrorRep->addItem(QString::fromStdString(line));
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

void ShowErrorListing(QWidget* parent, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  TfrmErrorRep window(parent);
  window.SetLines(lines);
  window.exec();
}

}  // namespace zembrix
