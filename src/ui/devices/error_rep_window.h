// TfrmErrorRep: the modal listing of the differences a Verify found, one line each, in a fixed-pitch font
// so that the columns stand under each other. The window keeps its position and size in the settings file.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace zembrix {

class TfrmErrorRep : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmErrorRep(QWidget* parent);
  ~TfrmErrorRep() override;

  // Clears the list and copies the lines into it, in order.
  void SetLines(const std::vector<std::string>& lines);

  QListWidget* LstBxErrorRep = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Close

 protected:
  void done(int result) override;

 private:
  void RestorePlacement();
  void SavePlacement();
};

// Shows the lines in a new listing window owned by parent, modally; nothing when there are none.
void ShowErrorListing(QWidget* parent, const std::vector<std::string>& lines);

}  // namespace zembrix
