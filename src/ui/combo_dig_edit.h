// TComboDigEdit: the numeric entry field used for every address, count and constant. A line edit with an
// H/D button inside its right edge (also Alt+Down) that switches between hexadecimal and decimal; its
// keystroke filter, conversion and clamping are the image module's NumericFieldModel.
#pragma once

#include <QLineEdit>

#include "image/numeric_field_model.h"

class QToolButton;

namespace zembrix {

class TComboDigEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TComboDigEdit(QWidget* parent = nullptr);

  TNotation Notation() const { return model_.Notation(); }
  void SetNotation(TNotation notation);
  std::int32_t MaxValue() const { return model_.MaxValue(); }
  void SetMaxValue(std::int32_t max_value);
  // Converts the text first; throws EConvertError for a text that is not a number.
  std::int32_t Value();
  void SetValue(std::int32_t value);

  // "BM_HEX" or "BM_DEC": the picture the button shows.
  QString ButtonPictureName() const;
  QToolButton* Button() const { return button_; }
  // What a click of the button (or Alt+Down) does.
  void ButtonClick();

 signals:
  // The owner's handlers: a key typed (before the field filters it), the field left, the button clicked.
  void KeyPressed(int key);
  void Exited();
  void ButtonClicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowModelText();
  void TextChanged(const QString& text);
  void UpdateButton();

  NumericFieldModel model_;
  QToolButton* button_ = nullptr;
  bool showing_ = false;
};

}  // namespace zembrix
