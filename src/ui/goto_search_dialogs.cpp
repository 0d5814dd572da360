// Layout of the go-to and search dialogs: a number field and their buttons in one row; the search dialog
// has a second row choosing what to look for.
#include "ui/goto_search_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/combo_dig_edit.h"

namespace zembrix {
namespace {

void MakeToolDialog(QDialog* dialog, const QString& caption, QSize client) {
  dialog->setWindowTitle(caption);
  // Fixed size, only the close box, staying above the main window while the user works in it.
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  dialog->setModal(false);
  dialog->setFixedSize(client);
}

TComboDigEdit* MakeNumberField(QWidget* parent, const char* name) {
  auto* field = new TComboDigEdit(parent);
  field->setObjectName(name);
  field->SetNotation(TNotation::ntHEX);
  field->SetMaxValue(2147483647);
  field->SetValue(0);
  return field;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TfrmGoTo::TfrmGoTo(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGoTo");
  MakeToolDialog(this, tr("Go to"), QSize(307, 38));
  edGotoAddr = MakeNumberField(this, "edGotoAddr");
  bbGoto = MakeButton(this, tr("Go to"), "bbGoto");
  bbGoto->setDefault(true);
  bbClose = MakeButton(this, tr("Close"), "bbClose");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);
  row->addWidget(edGotoAddr, 1);
  row->addWidget(bbGoto);
  row->addWidget(bbClose);
  connect(bbClose, &QPushButton::clicked, this, &QDialog::hide);
}

void TfrmGoTo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  edGotoAddr->setFocus(Qt::OtherFocusReason);
  edGotoAddr->selectAll();
}

TfrmSearch::TfrmSearch(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSearch");
  MakeToolDialog(this, tr("Search"), QSize(386, 70));
  edValue = MakeNumberField(this, "edValue");
  bbFind = MakeButton(this, tr("Find"), "bbFind");
  bbFind->setDefault(true);
  bbFindNext = MakeButton(this, tr("Find next"), "bbFindNext");
  bbClose = MakeButton(this, tr("Close"), "bbClose");
  cbSearchKind = new QComboBox(this);
  cbSearchKind->setObjectName("cbSearchKind");
  cbSearchKind->addItems({tr("Value"), tr("Bytes"), tr("Text")});
  cbSearchKind->setToolTip(tr("Search for a cell value, a byte sequence (12 34 56) or a text"));
  edSequence = new QLineEdit(this);
  edSequence->setObjectName("edSequence");
  chIgnoreCase = new QCheckBox(tr("Ignore case"), this);
  chIgnoreCase->setObjectName("chIgnoreCase");
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->addWidget(edValue, 1);
  first->addWidget(bbFind);
  first->addWidget(bbFindNext);
  first->addWidget(bbClose);
  auto* second = new QHBoxLayout;
  second->addWidget(cbSearchKind);
  second->addWidget(edSequence, 1);
  second->addWidget(chIgnoreCase);
  rows->addLayout(first);
  rows->addLayout(second);
  // Tab goes from the field to the choice of kind and its pattern before the buttons.
  QWidget* const order[] = {edValue, cbSearchKind, edSequence, chIgnoreCase, bbFind, bbFindNext, bbClose};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  connect(bbClose, &QPushButton::clicked, this, &QDialog::hide);
  connect(cbSearchKind, &QComboBox::currentIndexChanged, this, &TfrmSearch::KindChanged);
  KindChanged();
}

TfrmSearch::Kind TfrmSearch::SearchKind() const {
  return static_cast<Kind>(cbSearchKind->currentIndex());
}

void TfrmSearch::SetSearchKind(Kind kind) {
  cbSearchKind->setCurrentIndex(kind);
}

void TfrmSearch::KindChanged() {
  const Kind kind = SearchKind();
  // Only the field of the chosen kind takes input; the other keeps its text for when the user comes back.
  edValue->setEnabled(kind == skValue);
  edSequence->setEnabled(kind != skValue);
  edSequence->setPlaceholderText(kind == skText ? tr("text") : tr("12 34 56"));
  chIgnoreCase->setEnabled(kind == skText);
}

void TfrmSearch::FocusField() {
  QLineEdit* field = SearchKind() == skValue ? edValue : edSequence;
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
}

void TfrmSearch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FocusField();
}

}  // namespace zembrix
