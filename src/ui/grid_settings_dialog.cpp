// The grid settings dialog: loads the controls from a grid and applies them back in the order that keeps
// the address column and header row sizes (a default size resets every column or row).
#include "ui/grid_settings_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "image/integer_text.h"
#include "ui/hex_grid.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

constexpr int kMaxColumns = 256;
constexpr int kFallbackColumns = 8;

QFont LabelFont() {
  QFont font("Arial");
  font.setPixelSize(11);
  return font;
}

int DecimalOf(const QLineEdit* field) {
  const QByteArray text = field->text().toLatin1();
  return ConvertDecimal(std::string_view(text.constData(), text.size()));
}

void ShowError(QWidget* parent, const QString& text) {
  AskUser({parent, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, QMessageBox::Ok});
}

}  // namespace

TfrmGridSettings::TfrmGridSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGridSettings");
  setWindowTitle(tr("Настройка "));
  resize(397, 344);
  pick_font = [this](const QFont& initial) -> std::optional<QFont> {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this);
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
  };
  pick_color = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(initial, this);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
  };

  auto* layout = new QGridLayout(this);
  auto label = [this](const QString& text) {
    auto* l = new QLabel(text, this);
    l->setFont(LabelFont());
    return l;
  };
  auto small_button = [this](const char* name) {
    auto* b = new QPushButton("...", this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFixedWidth(28);
    return b;
  };
  auto swatch = [this](const char* name) {
    auto* s = new QFrame(this);
    s->setObjectName(name);
    s->setMinimumSize(60, 20);
    s->setAutoFillBackground(true);
    s->setStyleSheet("QFrame { border: 2px solid maroon; }");
    return s;
  };
  auto check = [this](const QString& text, const char* name) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(name);
    c->setFont(LabelFont());
    return c;
  };
  auto number = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    connect(e, &QLineEdit::textChanged, this, [this] { edColCountChange(); });
    return e;
  };

  edFont = new QLineEdit(this);
  edFont->setObjectName("edFont");
  edFont->setReadOnly(true);
  QPushButton* sbtFont = small_button("sbtFont");
  shColor = swatch("shColor");
  QPushButton* sbtColor = small_button("sbtColor");
  shFixColor = swatch("shFixColor");
  QPushButton* sbtFixColor = small_button("sbtFixColor");
  cbVertD = check(tr("Show vertical lines "), "cbVertD");
  cbHorD = check(tr("Show horizontal lines"), "cbHorD");
  cbVertA = check(tr("Show vertical fixed lines"), "cbVertA");
  cbHorA = check(tr("Show horizontal fixed lines"), "cbHorA");
  edColCount = number("edColCount");
  edFixColW = number("edFixColW");
  edFixRowH = number("edFixRowH");
  edDefColW = number("edDefColW");
  edDefRowH = number("edDefRowH");
  BitBtn3 = new QPushButton(tr("Apply"), this);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setDefault(true);
  BitBtn2 = new QPushButton(tr("Close"), this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setAutoDefault(false);

  int row = 0;
  layout->addWidget(label(tr("Font:")), row++, 0, 1, 3);
  layout->addWidget(edFont, row, 0, 1, 2);
  layout->addWidget(sbtFont, row++, 2);
  layout->addWidget(label(tr("Data cells color:")), row, 0);
  layout->addWidget(label(tr("Address cells color")), row++, 1, 1, 2);
  auto* colours = new QHBoxLayout;
  colours->addWidget(shColor);
  colours->addWidget(sbtColor);
  colours->addSpacing(16);
  colours->addWidget(shFixColor);
  colours->addWidget(sbtFixColor);
  colours->addStretch();
  layout->addLayout(colours, row++, 0, 1, 3);
  layout->addWidget(cbVertD, row, 0);
  layout->addWidget(cbVertA, row++, 1, 1, 2);
  layout->addWidget(cbHorD, row, 0);
  layout->addWidget(cbHorA, row++, 1, 1, 2);
  const std::pair<QString, QLineEdit*> numbers[] = {{tr("Column count"), edColCount},
                                                    {tr("Fixed column width"), edFixColW},
                                                    {tr("Fixed row height"), edFixRowH},
                                                    {tr("Default columns widths"), edDefColW},
                                                    {tr("Default rows heights"), edDefRowH}};
  for (const auto& [text, field] : numbers) {
    layout->addWidget(label(text), row, 0);
    layout->addWidget(field, row++, 1, 1, 2);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn3);
  buttons->addWidget(BitBtn2);
  layout->addLayout(buttons, row, 0, 1, 3);

  connect(sbtFont, &QPushButton::clicked, this, [this] { sbtFontClick(); });
  connect(sbtColor, &QPushButton::clicked, this, [this] { sbtColorClick(); });
  connect(sbtFixColor, &QPushButton::clicked, this, [this] { sbtFixColorClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGridSettings::ShowSwatch(QFrame* swatch, const QColor& color) {
  swatch->setStyleSheet(
      QString("QFrame { border: 2px solid maroon; background-color: %1; }").arg(color.name()));
}

void TfrmGridSettings::LoadFromGrid(THexGrid* grid) {
  try {
    grid_ = grid;
    dialog_font_ = grid->font();
    edFont->setText(dialog_font_.family());
    data_color_ = grid->Color();
    fix_color_ = grid->FixedColor();
    ShowSwatch(shColor, data_color_);
    ShowSwatch(shFixColor, fix_color_);
    const GridOptions options = grid->Options();
    cbVertD->setChecked(options.testFlag(goVertLine));
    cbHorD->setChecked(options.testFlag(goHorzLine));
    cbVertA->setChecked(options.testFlag(goFixedVertLine));
    cbHorA->setChecked(options.testFlag(goFixedHorzLine));
    edColCount->setText(QString::number(grid->GridColCount()));
    edFixColW->setText(QString::number(grid->ColWidth(0)));
    edDefColW->setText(QString::number(grid->DefaultColWidth()));
    edFixRowH->setText(QString::number(grid->RowHeight(0)));
    edDefRowH->setText(QString::number(grid->DefaultRowHeight()));
  } catch (const std::exception& error) {
    ShowError(this, QString::fromStdString(error.what()));
  }
}

void TfrmGridSettings::sbtFontClick() {
  if (const std::optional<QFont> chosen = pick_font(dialog_font_)) dialog_font_ = *chosen;
  // Confirmed or not, the field shows the dialog's font by name and size, drawn in it.
  QFont shown = edFont->font();
  shown.setFamily(dialog_font_.family());
  edFont->setFont(shown);
  const int points = dialog_font_.pointSize() > 0 ? dialog_font_.pointSize()
                                                  : qRound(dialog_font_.pixelSize() * 72.0 / logicalDpiY());
  edFont->setText(dialog_font_.family() + ",  " + QString::number(points) + " pt");
}

void TfrmGridSettings::sbtColorClick() {
  if (const std::optional<QColor> chosen = pick_color(data_color_)) {
    data_color_ = *chosen;
    ShowSwatch(shColor, data_color_);
  }
}

void TfrmGridSettings::sbtFixColorClick() {
  if (const std::optional<QColor> chosen = pick_color(fix_color_)) {
    fix_color_ = *chosen;
    ShowSwatch(shFixColor, fix_color_);
  }
}

void TfrmGridSettings::edColCountChange() {
  try {
    if (DecimalOf(edColCount) > kMaxColumns) edColCount->setText(QString::number(kMaxColumns));
  } catch (const std::exception&) {
    // Left alone until "Apply".
  }
}

void TfrmGridSettings::BitBtn3Click() {
  if (!grid_) return;
  grid_->SetColor(data_color_);
  grid_->SetFixedColor(fix_color_);
  grid_->SetGridFont(dialog_font_);
  GridOptions options = grid_->Options();
  options.setFlag(goVertLine, cbVertD->isChecked());
  options.setFlag(goHorzLine, cbHorD->isChecked());
  options.setFlag(goFixedVertLine, cbVertA->isChecked());
  options.setFlag(goFixedHorzLine, cbHorA->isChecked());
  grid_->SetOptions(options);
  int columns = kFallbackColumns;
  try {
    columns = DecimalOf(edColCount);
  } catch (const std::exception&) {
    columns = kFallbackColumns;
  }
  grid_->SetGridColCount(columns);
  try {
    grid_->SetDefaultColWidth(DecimalOf(edDefColW));
    grid_->SetColWidth(0, DecimalOf(edFixColW));
    grid_->SetDefaultRowHeight(DecimalOf(edDefRowH));
    grid_->SetRowHeight(0, DecimalOf(edFixRowH));
  } catch (const std::exception& error) {
    ShowError(this, QString::fromStdString(error.what()));
  }
}

}  // namespace zembrix
