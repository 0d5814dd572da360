// TfrmAbout: the About box, a fixed-size dialog on a blue-to-black gradient with the version, date and a
// mail link.
#pragma once

#include <QDialog>

namespace zembrix {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  static QString ContactAddress();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zembrix
