// Layout of the go-to and search dialogs: a number field and their buttons in one row.
#include "ui/goto_search_dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>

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
  MakeToolDialog(this, tr("Search"), QSize(386, 38));
  edValue = MakeNumberField(this, "edValue");
  bbFind = MakeButton(this, tr("Find"), "bbFind");
  bbFind->setDefault(true);
  bbFindNext = MakeButton(this, tr("Find next"), "bbFindNext");
  bbClose = MakeButton(this, tr("Close"), "bbClose");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);
  row->addWidget(edValue, 1);
  row->addWidget(bbFind);
  row->addWidget(bbFindNext);
  row->addWidget(bbClose);
  connect(bbClose, &QPushButton::clicked, this, &QDialog::hide);
}

void TfrmSearch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  edValue->setFocus(Qt::OtherFocusReason);
  edValue->selectAll();
}

}  // namespace zembrix
