// TfrmGridSettings: edits one grid's font, colours, grid lines, column count and sizes; changes reach the
// grid only on "Apply", and the dialog stays open for more tries.
#pragma once

#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QFrame;

namespace zembrix {

class THexGrid;

class TfrmGridSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGridSettings(QWidget* parent = nullptr);

  void LoadFromGrid(THexGrid* grid);

  void sbtFontClick();
  void sbtColorClick();
  void sbtFixColorClick();
  void BitBtn3Click();
  void edColCountChange();

  QColor SwatchColor() const { return data_color_; }
  QColor FixSwatchColor() const { return fix_color_; }

  // The standard font and colour dialogs; replaceable so that a test can answer them.
  std::function<std::optional<QFont>(const QFont&)> pick_font;
  std::function<std::optional<QColor>(const QColor&)> pick_color;

  QLineEdit* edFont = nullptr;
  QFrame* shColor = nullptr;
  QFrame* shFixColor = nullptr;
  QCheckBox* cbVertD = nullptr;
  QCheckBox* cbHorD = nullptr;
  QCheckBox* cbVertA = nullptr;
  QCheckBox* cbHorA = nullptr;
  QLineEdit* edColCount = nullptr;
  QLineEdit* edFixColW = nullptr;
  QLineEdit* edFixRowH = nullptr;
  QLineEdit* edDefColW = nullptr;
  QLineEdit* edDefRowH = nullptr;
  QPushButton* BitBtn3 = nullptr;  // "Apply"
  QPushButton* BitBtn2 = nullptr;  // "Close"

 private:
  void ShowSwatch(QFrame* swatch, const QColor& color);

  THexGrid* grid_ = nullptr;
  QFont dialog_font_;
  QColor data_color_;
  QColor fix_color_;
};

}  // namespace zembrix
