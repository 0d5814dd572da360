// TfrmGoTo and TfrmSearch: the small modeless, always-on-top dialogs of go-to and search. They hold no
// logic; the main window binds their buttons to its own handlers.
#pragma once

#include <QDialog>

class QPushButton;

namespace zembrix {

class TComboDigEdit;

class TfrmGoTo : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGoTo(QWidget* parent = nullptr);

  TComboDigEdit* edGotoAddr = nullptr;
  QPushButton* bbGoto = nullptr;
  QPushButton* bbClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TfrmSearch : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSearch(QWidget* parent = nullptr);

  TComboDigEdit* edValue = nullptr;
  QPushButton* bbFind = nullptr;
  QPushButton* bbFindNext = nullptr;
  QPushButton* bbClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace zembrix
