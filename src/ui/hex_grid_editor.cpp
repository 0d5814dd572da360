// THexGrid's in-place editor: a line edit over the current cell that writes every change of its text
// through to the image, and reports refused text in the error box.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

#include "image/cell_text.h"
#include "image/view_codecs.h"
#include "ui/hex_grid.h"
#include "ui/message_seam.h"

namespace zembrix {

QLineEdit* THexGrid::Editor() const {
  return editor_ && editor_->isVisible() ? editor_.data() : nullptr;
}

bool THexGrid::EditorMode() const {
  return Editor() != nullptr;
}

QString THexGrid::EditText(GridCell cell) const {
  return QString::fromLatin1(FormatCell(Image(), layout_.CellNumber(cell), view_mode_));
}

void THexGrid::SetEditText(GridCell cell, const QString& text) {
  // The image's texts are one byte per character; characters outside Latin-1 become '?'.
  const QByteArray bytes = text.toLatin1();
  const std::int64_t number = layout_.CellNumber(cell);
  const std::string_view typed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const TViewMode mode = view_mode_;
  // Parsed first, so that an empty or refused text changes nothing and records nothing.
  if (!ParseCellEdit(typed, mode, Image().GetDataSize())) return;
  struct WritingThrough {
    bool& flag;
    explicit WritingThrough(bool& f) : flag(f) { flag = true; }
    ~WritingThrough() { flag = false; }
  } writing(writing_through_);
  document_->ChangeBytes(
      Image().CellIndex(number), Image().CellBytes(),
      [&](MemoryImage& image) { zembrix::SetEditText(image, number, typed, mode); }, editor_session_);
  emit ImageEdited();
}

void THexGrid::UpdateEditor() {
  if (!options_.testFlag(goEditing)) {
    HideEditor();
    return;
  }
  const bool focused = hasFocus() || (editor_ && editor_->hasFocus());
  if (options_.testFlag(goAlwaysShowEditor) && focused) {
    ShowEditor();
    return;
  }
  if (EditorMode()) {
    if (editor_cell_ != current_) {
      HideEditor();
      return;
    }
    editor_->setGeometry(CellRect(current_.col, current_.row));
  }
}

void THexGrid::ShowEditor() {
  if (!options_.testFlag(goEditing)) return;
  if (!editor_) {
    editor_ = new QLineEdit(viewport());
    editor_->setFrame(false);
    editor_->setFont(font());
    editor_->setContentsMargins(0, 0, 0, 0);
    editor_->setTextMargins(1, 0, 0, 0);
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::textEdited, this, &THexGrid::EditorTextEdited);
  }
  if (!editor_->isVisible() || editor_cell_ != current_) {
    editor_cell_ = current_;
    ++editor_session_;
    editor_error_pending_ = false;
    editor_->setText(EditText(current_));
    editor_->selectAll();
  }
  editor_->setGeometry(CellRect(current_.col, current_.row));
  editor_->show();
  if (hasFocus() || isActiveWindow()) editor_->setFocus(Qt::OtherFocusReason);
}

void THexGrid::HideEditor() {
  if (!EditorMode()) return;
  const bool had_focus = editor_->hasFocus();
  editor_->hide();
  editor_error_pending_ = false;
  if (had_focus) setFocus(Qt::OtherFocusReason);
  Invalidate();
}

QString THexGrid::RefusalHint(GridCell cell) const {
  const auto address =
      static_cast<std::uint32_t>(std::max<std::int64_t>(layout_.AddressOfCell(Image(), cell), 0));
  return QString::fromStdString(CellTakesText(address, view_mode_, GetDataSize()));
}

void THexGrid::EditorTextEdited(const QString& text) {
  try {
    SetEditText(editor_cell_, text);
    editor_error_pending_ = false;
  } catch (const std::exception& error) {
    editor_error_pending_ = true;
    ShowErrorBox(window(), QString::fromStdString(error.what()) + "\n" + RefusalHint(editor_cell_));
  }
}

bool THexGrid::CommitEditor() {
  if (!EditorMode() || !editor_error_pending_ || committing_) return true;
  committing_ = true;
  EditorTextEdited(editor_->text());
  committing_ = false;
  return !editor_error_pending_;
}

bool THexGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::ShortcutOverride) {
    // The editor's keystrokes are already steps of the image's history: undo and redo go to the window,
    // not to the line edit's own history of its text.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
      event->ignore();
      return true;
    }
  }
  if (watched == editor_ &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A click on the cell being edited selects its whole text, as the first click did, so that the next
    // digits replace the value instead of landing between the old ones ("F1" never becomes "F121").
    editor_->setFocus(Qt::MouseFocusReason);
    editor_->selectAll();
    return true;
  }
  if (watched != editor_ || event->type() != QEvent::KeyPress)
    return QAbstractScrollArea::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return HandleNavigationKey(key);
    case Qt::Key_Left:
      if (editor_->cursorPosition() == 0 && !editor_->hasSelectedText()) return HandleNavigationKey(key);
      return false;
    case Qt::Key_Right:
      if (editor_->cursorPosition() == editor_->text().size() && !editor_->hasSelectedText())
        return HandleNavigationKey(key);
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: {
      // Confirms the cell and goes on to the next one, as typing a run of values needs.
      GridCell next = current_;
      if (++next.col >= ColCount()) {
        next.col = 1;
        ++next.row;
      }
      if (next.row < RowCount())
        MoveCurrent(next, false);
      else
        CommitEditor();
      return true;
    }
    case Qt::Key_Escape:
      editor_error_pending_ = false;
      editor_->setText(EditText(editor_cell_));
      editor_->selectAll();
      return true;
    default:
      return view_mode_ == TViewMode::vmASCII && OverwriteCharacter(*key);
  }
}

bool THexGrid::OverwriteCharacter(const QKeyEvent& key) {
  // An ASCII cell is a fixed number of characters: a typed character takes the place of the one at the
  // cursor (of the last one at the end), instead of being appended where the cell ignores it.
  const QString typed = key.text();
  if (typed.size() != 1 || !typed.front().isPrint() ||
      (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || editor_->hasSelectedText())
    return false;
  const int chars =
      GetDataSize() == DataSize::dsWord ? CodecOf(view_mode_).word_chars : CodecOf(view_mode_).byte_chars;
  QString text = editor_->text();
  if (text.size() < chars) return false;
  const int at = std::min(editor_->cursorPosition(), chars - 1);
  text[at] = typed.front();
  editor_->setText(text);
  editor_->setCursorPosition(at + 1);
  EditorTextEdited(text);
  return true;
}

}  // namespace zembrix
