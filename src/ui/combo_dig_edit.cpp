// TComboDigEdit: forwards typing, changes, leaving and the button to the numeric field model and shows
// the result; conversion errors go to the error box.
#include "ui/combo_dig_edit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include "ui/message_seam.h"

namespace zembrix {
namespace {

// The button's pictures: a letter H or D on a 16 x 16 image.
QIcon LetterIcon(QChar letter) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(Qt::darkBlue);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(letter));
  return QIcon(pixmap);
}

}  // namespace

TComboDigEdit::TComboDigEdit(QWidget* parent) : QLineEdit(parent) {
  button_ = new QToolButton(this);
  button_->setCursor(Qt::ArrowCursor);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setIconSize(QSize(16, 16));
  button_->setAutoRaise(true);
  connect(button_, &QToolButton::clicked, this, [this] { ButtonClick(); });
  connect(this, &QLineEdit::textChanged, this, &TComboDigEdit::TextChanged);
  ShowModelText();
  UpdateButton();
}

void TComboDigEdit::SetNotation(TNotation notation) {
  model_.SetNotation(notation);
  ShowModelText();
  UpdateButton();
}

void TComboDigEdit::SetMaxValue(std::int32_t max_value) {
  model_.SetText(text().toStdString());
  model_.SetMaxValue(max_value);
  ShowModelText();
}

std::int32_t TComboDigEdit::Value() {
  model_.SetText(text().toStdString());
  const std::int32_t value = model_.Value();
  ShowModelText();  // an empty text becomes "0"
  return value;
}

void TComboDigEdit::SetValue(std::int32_t value) {
  model_.SetValue(value);
  ShowModelText();
}

QString TComboDigEdit::ButtonPictureName() const {
  return model_.Notation() == TNotation::ntHEX ? QStringLiteral("BM_HEX") : QStringLiteral("BM_DEC");
}

void TComboDigEdit::ButtonClick() {
  RunShowingErrors(window(), [this] {
    model_.SetText(text().toStdString());
    model_.ButtonClicked();
    ShowModelText();
    UpdateButton();
    emit ButtonClicked();
  });
}

void TComboDigEdit::ShowModelText() {
  const QString shown = QString::fromStdString(model_.Text());
  if (shown == text()) return;
  showing_ = true;
  setText(shown);
  showing_ = false;
}

void TComboDigEdit::TextChanged(const QString& text) {
  if (showing_) return;
  RunShowingErrors(window(), [this, &text] { model_.Changed(text.toStdString()); });
}

void TComboDigEdit::UpdateButton() {
  const bool hex = model_.Notation() == TNotation::ntHEX;
  button_->setIcon(LetterIcon(hex ? 'H' : 'D'));
  button_->setToolTip(hex ? tr("Hexadecimal (Alt+Down: decimal)") : tr("Decimal (Alt+Down: hexadecimal)"));
}

void TComboDigEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier)) {
    ButtonClick();
    return;
  }
  emit KeyPressed(event->key());
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Offered to the window as a dialog key (a dialog's default button takes it).
    emit returnPressed();
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  const QString typed = event->text();
  if (typed.size() != 1 || typed.front().unicode() < 32 || event->matches(QKeySequence::Paste) ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const char16_t code = typed.front().unicode();
  if (code > 127) return;
  const std::size_t start = hasSelectedText() ? static_cast<std::size_t>(selectionStart())
                                              : static_cast<std::size_t>(cursorPosition());
  const std::size_t length = hasSelectedText() ? static_cast<std::size_t>(selectedText().size()) : 0;
  model_.SetText(text().toStdString());
  const std::optional<char> accepted = model_.FilterKey(static_cast<char>(code), start, length);
  if (!accepted) return;
  insert(QString(QChar(*accepted)));
}

void TComboDigEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  RunShowingErrors(window(), [this] {
    model_.SetText(text().toStdString());
    model_.Exited();
    ShowModelText();
    emit Exited();
  });
}

void TComboDigEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int side = height() - 2;
  button_->setGeometry(width() - side - 1, 1, side, side);
  setTextMargins(0, 0, side, 0);
}

}  // namespace zembrix
