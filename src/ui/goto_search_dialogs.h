// TfrmGoTo and TfrmSearch: the small modeless, always-on-top dialogs of go-to and search. They hold no
// logic; the main window binds their buttons to its own handlers. The search dialog looks for a cell value,
// a byte sequence or a text, as its second row chooses.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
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
  // The entries of cbSearchKind, in their order.
  enum Kind { skValue, skBytes, skText };

  explicit TfrmSearch(QWidget* parent = nullptr);

  Kind SearchKind() const;
  void SetSearchKind(Kind kind);

  TComboDigEdit* edValue = nullptr;
  QComboBox* cbSearchKind = nullptr;
  QLineEdit* edSequence = nullptr;  // the byte sequence or the text
  QCheckBox* chIgnoreCase = nullptr;
  QPushButton* bbFind = nullptr;
  QPushButton* bbFindNext = nullptr;
  QPushButton* bbClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void KindChanged();
  void FocusField();
};

}  // namespace zembrix
