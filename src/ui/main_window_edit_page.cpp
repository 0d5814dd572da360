// The "Data edit" page of the main window: the constant and the eight operation buttons, "Apply To", the
// range fields with "Update grid range", and the CRC group. The handlers read the fields and call the
// image module's operations and range rules and the files module's CRC.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "files/crc_image.h"
#include "files/crc_models.h"
#include "image/edit_operations.h"
#include "image/integer_text.h"
#include "image/range_fields.h"
#include "text/translate.h"
#include "ui/combo_dig_edit.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

TComboDigEdit* MakeField(QWidget* parent, const char* name, std::int32_t max_value) {
  auto* field = new TComboDigEdit(parent);
  field->setObjectName(name);
  field->SetNotation(TNotation::ntHEX);
  field->SetMaxValue(max_value);
  field->SetValue(0);
  return field;
}

void ShowWarning(QWidget* parent, const QString& text) {
  AskUser({parent, QMessageBox::Critical, QString(), text, QMessageBox::Ok, QMessageBox::Ok});
}

}  // namespace

QWidget* TfrmMain::CreateEditPage() {
  auto* page = new QWidget;
  page->setObjectName("tsEditing");
  auto* columns = new QHBoxLayout(page);

  // Panel2: the constant and the eight buttons stacked below it.
  auto* panel2 = new QWidget(page);
  panel2->setObjectName("Panel2");
  auto* stack = new QVBoxLayout(panel2);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(new QLabel(tr("Constant:"), panel2));
  edConstant = MakeField(panel2, "edConstant", 65535);
  stack->addWidget(edConstant);
  const char* captions[] = {TrMark("Fill"), TrMark("And"), TrMark("Or"),  TrMark("Xor"),
                            TrMark("Sub"),  TrMark("Add"), TrMark("Mul"), TrMark("Div")};
  for (int tag = 1; tag <= 8; ++tag) {
    auto* button = new QPushButton(tr(captions[tag - 1]), panel2);
    button->setObjectName(QString("sb") + captions[tag - 1]);
    button->setProperty("tag", tag);
    connect(button, &QPushButton::clicked, this,
            [this, tag] { RunShowingErrors(this, [&] { ClickEditAction(tag); }); });
    EditButtons << button;
    stack->addWidget(button);
  }
  stack->addStretch();
  columns->addWidget(panel2);

  auto* right = new QVBoxLayout;
  auto* apply_to = new QGroupBox(tr("Apply To"), page);
  apply_to->setObjectName("rgRange");
  auto* apply_layout = new QVBoxLayout(apply_to);
  rgRangeAll = new QRadioButton(tr("All"), apply_to);
  rgRangeSelection = new QRadioButton(tr("Selection"), apply_to);
  rgRangeRange = new QRadioButton(tr("Range"), apply_to);
  for (QRadioButton* item : {rgRangeAll, rgRangeSelection, rgRangeRange}) apply_layout->addWidget(item);
  rgRangeSelection->setChecked(true);
  right->addWidget(apply_to);

  auto* range = new QGroupBox(tr("Range"), page);
  range->setObjectName("gbRange");
  auto* range_layout = new QGridLayout(range);
  edBegin = MakeField(range, "edBegin", 16777215);
  edEnd = MakeField(range, "edEnd", 16777215);
  edCount = MakeField(range, "edCount", 16777216);
  const std::pair<QString, TComboDigEdit*> fields[] = {
      {tr("Begin"), edBegin}, {tr("End"), edEnd}, {tr("Count"), edCount}};
  int row = 0;
  for (const auto& [caption, field] : fields) {
    range_layout->addWidget(new QLabel(caption, range), row, 0);
    range_layout->addWidget(field, row++, 1);
    TComboDigEdit* sender = field;
    connect(field, &TComboDigEdit::Exited, this,
            [this, sender] { RunShowingErrors(this, [&] { edExit(sender); }); });
    connect(field, &TComboDigEdit::KeyPressed, this, [this, sender](int key) {
      if (key == Qt::Key_Return || key == Qt::Key_Enter) RunShowingErrors(this, [&] { edExit(sender); });
    });
  }
  sbUpdateGridRange = new QPushButton(tr("Update grid range"), range);
  sbUpdateGridRange->setObjectName("sbUpdateGridRange");
  connect(sbUpdateGridRange, &QPushButton::clicked, this,
          [this] { RunShowingErrors(this, [this] { sbUpdateGridRangeClick(); }); });
  range_layout->addWidget(sbUpdateGridRange, row, 0, 1, 2);
  right->addWidget(range);

  auto* crc = new QGroupBox(tr("CRC"), page);
  crc->setObjectName("gbCRC");
  auto* crc_layout = new QGridLayout(crc);
  cbCRC = new QComboBox(crc);
  cbCRC->setObjectName("cbCRC");
  cbCRC->setEditable(false);
  QFont fixed("Courier New");
  fixed.setStyleHint(QFont::TypeWriter);
  cbCRC->setFont(fixed);
  edCRC = new QLineEdit(crc);
  edCRC->setObjectName("edCRC");
  edCRC->setReadOnly(true);
  QFont result_font("Arial");
  result_font.setBold(true);
  result_font.setPixelSize(12);
  edCRC->setFont(result_font);
  QPalette result_palette = edCRC->palette();
  result_palette.setColor(QPalette::Base, palette().color(QPalette::Window));
  edCRC->setPalette(result_palette);
  sbCalculateCRC = new QPushButton(tr("Calculate"), crc);
  sbCalculateCRC->setObjectName("sbCalculateCRC");
  connect(sbCalculateCRC, &QPushButton::clicked, this,
          [this] { RunShowingErrors(this, [this] { sbCalculateCRCClick(); }); });
  crc_layout->addWidget(new QLabel(tr("Type:"), crc), 0, 0);
  crc_layout->addWidget(cbCRC, 0, 1);
  crc_layout->addWidget(new QLabel(tr("Value:"), crc), 1, 0);
  crc_layout->addWidget(edCRC, 1, 1);
  crc_layout->addWidget(sbCalculateCRC, 2, 0, 1, 2);
  right->addWidget(crc);
  right->addStretch();
  columns->addLayout(right, 1);
  return page;
}

void TfrmMain::ClickEditAction(int tag) {
  const std::uint16_t constant = EditConstant(edConstant->Value());
  const std::optional<EditOperation> operation = EditOperationFromTag(tag);
  if (!operation) return;
  ImageDocument& document = active_grid_->Document();
  const MemoryImage& image = document.Image();
  // Each operation is one undoable step over the bytes it may touch.
  if (rgRangeAll->isChecked()) {
    document.ChangeBytes(0, image.DataCount(),
                         [&](MemoryImage& target) { ApplyToAll(target, *operation, constant); });
  } else if (rgRangeSelection->isChecked()) {
    const GridLayout& layout = active_grid_->Layout();
    const GridRect selection = active_grid_->Selection();
    const ByteSpan span = SelectionBytes(image, layout, selection);
    document.ChangeBytes(span.first, span.count, [&](MemoryImage& target) {
      ApplyToSelection(target, layout, *operation, constant, selection);
    });
  } else if (rgRangeRange->isChecked()) {
    const std::int32_t begin = edBegin->Value();
    const std::int32_t end = edEnd->Value();
    const ByteSpan span = RangeBytes(image, begin, end);
    document.ChangeBytes(span.first, span.count, [&](MemoryImage& target) {
      ApplyToRange(target, *operation, constant, begin, end);
    });
  }
}

void TfrmMain::sbUpdateGridRangeClick() {
  const std::int32_t begin = edBegin->Value();
  const std::int32_t end = edEnd->Value();
  active_grid_->Document().Change([&](MemoryImage& image) { UpdateGridRange(image, begin, end); });
  UpdateStatusBar();
}

void TfrmMain::edExit(TComboDigEdit* sender) {
  // Giving the focus back makes the field that had it leave; with both fields in a refused state the
  // two would otherwise hand the warning back and forth for ever.
  if (returning_focus_) return;
  const std::int32_t begin = edBegin->Value();
  const std::int32_t end = edEnd->Value();
  const std::int32_t count = edCount->Value();
  RangeExitResult result;
  if (sender == edBegin || sender == edEnd)
    result = ExitBeginOrEnd(begin, end, count);
  else if (sender == edCount)
    result = ExitCount(begin, end, count, edEnd->MaxValue());
  else
    return;
  if (result.warning) {
    ShowWarning(this, QString::fromStdString(*result.warning));
    returning_focus_ = true;
    sender->setFocus(Qt::OtherFocusReason);
    returning_focus_ = false;
    return;
  }
  if (result.new_count) edCount->SetValue(*result.new_count);
  if (result.new_end) edEnd->SetValue(*result.new_end);
}

void TfrmMain::ShowGridRange() {
  const GridRange range = zembrix::ShowGridRange(active_grid_->Image());
  edBegin->SetValue(static_cast<std::int32_t>(std::min<std::int64_t>(range.begin, INT32_MAX)));
  edEnd->SetValue(static_cast<std::int32_t>(std::min<std::int64_t>(range.end, INT32_MAX)));
  edExit(edEnd);
}

void TfrmMain::sbCalculateCRCClick() {
  if (cbCRC->currentText().isEmpty()) return;
  const int index = cbCRC->findText(cbCRC->currentText());
  if (index < 0 || index >= static_cast<int>(CRCModels.size())) return;
  const TCRCModel& model = CRCModels[static_cast<std::size_t>(index)];
  const MemoryImage& image = active_grid_->Image();
  std::uint32_t value = 0;
  if (rgRangeAll->isChecked()) {
    value = CRCOfImage(model, image);
  } else if (rgRangeSelection->isChecked()) {
    const GridRect selection = active_grid_->Selection();
    value = CRCOfSelection(model, image, active_grid_->Layout(), {selection.left, selection.top},
                           {selection.right, selection.bottom});
  } else if (rgRangeRange->isChecked()) {
    value = CRCOfCellRange(model, image, edBegin->Value(), edEnd->Value());
  } else {
    return;
  }
  edCRC->setText(QString::fromStdString(FormatHex(value, model.Width / 4)));
}

}  // namespace zembrix
