// TfrmErrorRep: the modal listing of the differences a Verify found, one line each, in a fixed-pitch font
// so that the columns stand under each other, under the total number of differences found (the listing
// stops after ten per area). The listing can be copied or saved as text. The window keeps its position and
// size in the settings file.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace zembrix {

class TfrmErrorRep : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmErrorRep(QWidget* parent);
  ~TfrmErrorRep() override;

  // Clears the list and copies the lines into it, in order; total is every difference found (by default the
  // lines themselves, the limit lines aside).
  void SetLines(const std::vector<std::string>& lines, std::int64_t total = -1);
  // The listing as text: the total line and every line.
  QString ListingText() const;
  void CopyClick();
  void SaveClick();

  QLabel* lbTotal = nullptr;
  QListWidget* LstBxErrorRep = nullptr;
  QPushButton* btnCopy = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Close

 protected:
  void done(int result) override;

 private:
  void RestorePlacement();
  void SavePlacement();

  std::vector<std::string> lines_;
  std::int64_t total_ = 0;
};

// Shows the lines in a new listing window owned by parent, modally; nothing when there are none.
void ShowErrorListing(QWidget* parent, const std::vector<std::string>& lines, std::int64_t total = -1);

}  // namespace zembrix
