// THexGrid: properties, geometry, scrolling, current cell, selection, keyboard and mouse.
#include "ui/hex_grid.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zembrix {
namespace {

constexpr int kMinSize = 1;
constexpr int kMaxSize = 10000;
constexpr int kSizingMargin = 3;

int ClampSize(int size) {
  return std::clamp(size, kMinSize, kMaxSize);
}

}  // namespace

THexGrid::THexGrid(ImageDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), document_(&document) {
  color_ = palette().color(QPalette::Base);
  fixed_color_ = palette().color(QPalette::Button);
  options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goRowSizing |
             goColSizing | goThumbTracking;
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setTracking(true);
  horizontalScrollBar()->setTracking(true);
  col_widths_.assign(static_cast<std::size_t>(layout_.ColCount()), default_col_width_);
  header_height_ = default_row_height_;
  UpdateHexDigitAdvance();
  UpdateCellTextWidth();
  autoscroll_ = new QTimer(this);
  autoscroll_->setInterval(40);
  connect(autoscroll_, &QTimer::timeout, this, &THexGrid::AutoScrollStep);
  ColumnsChanged();
  subscription_ = document_->Subscribe([this](DocumentChange change) { DocumentChanged(change); });
}

THexGrid::~THexGrid() {
  document_->Unsubscribe(subscription_);
  // The editor outlives this object's own part of the destruction; it must not call back into it.
  if (editor_) {
    editor_->removeEventFilter(this);
    editor_->disconnect(this);
  }
}

void THexGrid::Invalidate() {
  // An open editor follows bytes changed behind it (an operation of the "Data edit" page, a load, a chip
  // read, an undo), but not the bytes its own typing writes.
  if (EditorMode() && !writing_through_ && !editor_error_pending_) {
    const QString text = EditText(editor_cell_);
    if (editor_->text() != text) {
      editor_->setText(text);
      editor_->selectAll();
    }
  }
  viewport()->update();
}

void THexGrid::DocumentChanged(DocumentChange change) {
  switch (change) {
    case DocumentChange::kCellSize:
    case DocumentChange::kShape:
      // The cell size can change with the rest of the shape (a device sizing the image, an undo), so the
      // widest cell text is measured again; new rows, and longer addresses widen the address column.
      UpdateCellTextWidth();
      ColumnsChanged();
      RowsChanged();
      break;
    case DocumentChange::kBytes:
    case DocumentChange::kState:  // the changed-byte colours follow the saved state
      Invalidate();
      break;
  }
}

void THexGrid::SetDataCount(std::int32_t count) {
  document_->Change([count](MemoryImage& image) { image.SetDataCount(count); });
}

void THexGrid::SetDataSize(DataSize size) {
  // The selection stands for bytes; in cells of the other size it covers the same bytes.
  const GridRect selected = Selection();
  const int old_bytes = Image().CellBytes();
  const CellSpan top = CellsOfSameBytes(layout_.CellNumber({selected.left, selected.top}),
                                        layout_.CellNumber({selected.left, selected.top}), old_bytes,
                                        size == DataSize::dsWord ? 2 : 1);
  const CellSpan bottom = CellsOfSameBytes(layout_.CellNumber({selected.right, selected.bottom}),
                                           layout_.CellNumber({selected.right, selected.bottom}), old_bytes,
                                           size == DataSize::dsWord ? 2 : 1);
  const bool anchor_first = layout_.CellNumber(anchor_) <= layout_.CellNumber(current_);
  document_->SetDataSize(size);
  const GridCell first = layout_.CellOfNumber(top.first);
  const GridCell last = layout_.CellOfNumber(bottom.last);
  if (anchor_first)
    SetSelection(first, last);
  else
    SetSelection(last, first);
}

void THexGrid::SetBegAddr(std::uint32_t addr) {
  document_->Change([addr](MemoryImage& image) { image.SetBegAddr(addr); });
}

void THexGrid::SetDefaultData(std::uint16_t pattern) {
  document_->Change([pattern](MemoryImage& image) { image.SetDefaultData(pattern); });
}

void THexGrid::SetGridColCount(std::int32_t cols) {
  layout_.SetColumns(cols);
  col_widths_.resize(static_cast<std::size_t>(layout_.ColCount()), default_col_width_);
  ColumnsChanged();
  RowsChanged();
}

void THexGrid::SetViewMode(TViewMode mode) {
  view_mode_ = mode;
  UpdateCellTextWidth();
  ColumnsChanged();
  UpdateEditor();
  Invalidate();
}

void THexGrid::SetColor(const QColor& color) {
  color_ = color;
  Invalidate();
}

void THexGrid::SetFixedColor(const QColor& color) {
  fixed_color_ = color;
  Invalidate();
}

void THexGrid::SetFontColor(const QColor& color) {
  font_color_ = color;
  Invalidate();
}

void THexGrid::SetGridFont(const QFont& font) {
  setFont(font);
  if (editor_) editor_->setFont(font);
  Invalidate();
}

void THexGrid::SetOptions(GridOptions options) {
  options_ = options;
  verticalScrollBar()->setTracking(options_.testFlag(goThumbTracking));
  horizontalScrollBar()->setTracking(options_.testFlag(goThumbTracking));
  if (!options_.testFlag(goRangeSelect)) anchor_ = current_;
  UpdateEditor();
  Invalidate();
}

void THexGrid::SetDefaultColWidth(int width) {
  default_col_width_ = ClampSize(width);
  std::fill(col_widths_.begin(), col_widths_.end(), default_col_width_);
  ColumnsChanged();
}

void THexGrid::SetDefaultRowHeight(int height) {
  default_row_height_ = ClampSize(height);
  header_height_ = default_row_height_;
  row_heights_.clear();
  RowsChanged();
}

int THexGrid::ColWidth(std::int64_t col) const {
  if (col < 0 || col >= static_cast<std::int64_t>(col_widths_.size())) return default_col_width_;
  return col_widths_[static_cast<std::size_t>(col)];
}

void THexGrid::SetColWidth(std::int64_t col, int width) {
  if (col < 0 || col >= static_cast<std::int64_t>(col_widths_.size())) return;
  col_widths_[static_cast<std::size_t>(col)] = ClampSize(width);
  ColumnsChanged();
}

int THexGrid::RowHeight(std::int64_t row) const {
  if (row == 0) return header_height_;
  const auto it = row_heights_.find(row);
  return it == row_heights_.end() ? default_row_height_ : it->second;
}

void THexGrid::SetRowHeight(std::int64_t row, int height) {
  height = ClampSize(height);
  if (row == 0) {
    header_height_ = height;
  } else if (row > 0) {
    if (height == default_row_height_)
      row_heights_.erase(row);
    else
      row_heights_[row] = height;
  }
  RowsChanged();
}

int THexGrid::ClientWidth() const {
  return viewport()->width();
}
int THexGrid::ClientHeight() const {
  return viewport()->height();
}

int THexGrid::AddressColumnWidth() const {
  // The last row carries the largest address; "%.6X" pads every label to at least its digit count.
  const auto digits = static_cast<double>(RowAddressText(Image(), layout_, RowCount() - 1).size());
  const int needed = 2 + static_cast<int>(std::ceil(digits * hex_digit_advance_)) + 2;
  return std::max(ColWidth(0), needed);
}

int THexGrid::PaintedColWidth(std::int64_t col) const {
  return col == 0 ? AddressColumnWidth() : DataColumnWidth(col);
}

int THexGrid::DataColumnWidth(std::int64_t col) const {
  return std::max(ColWidth(col), cell_text_width_);
}

int THexGrid::CellTextWidth() const {
  return cell_text_width_;
}

int THexGrid::CellTextWidthFor(TViewMode mode, DataSize size) const {
  // The widest text a cell can show in the view mode and cell size, with the painter's margins (two
  // pixels before the text, two after), so that no value is ever cut.
  const ViewCodec& codec = CodecOf(mode);
  const QFontMetricsF metrics(font());
  double glyph = hex_digit_advance_;
  if (codec.glyphs == CellGlyphs::kBinaryDigits)
    glyph = std::max(metrics.horizontalAdvance('0'), metrics.horizontalAdvance('1'));
  else if (codec.glyphs == CellGlyphs::kAnyCharacter)
    glyph = metrics.maxWidth();
  const double text = (size == DataSize::dsWord ? codec.word_chars : codec.byte_chars) * glyph;
  return 2 + static_cast<int>(std::ceil(text)) + 2;
}

void THexGrid::UpdateCellTextWidth() {
  cell_text_width_ = CellTextWidthFor(view_mode_, GetDataSize());
}

int THexGrid::WidthShowingAllColumns() const {
  int width = AddressColumnWidth();
  for (std::int64_t col = 1; col <= GridColCount(); ++col) width += DataColumnWidth(col);
  return width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

void THexGrid::UpdateHexDigitAdvance() {
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const char digit : std::string_view("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
  hex_digit_advance_ = widest;
}

void THexGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UpdateHexDigitAdvance();
    UpdateCellTextWidth();
    ColumnsChanged();
  }
}

void THexGrid::RowsChanged() {
  // Rows sized individually that no longer exist are forgotten.
  row_heights_.erase(row_heights_.lower_bound(RowCount()), row_heights_.end());
  current_ = ClampToData(current_);
  anchor_ = ClampToData(anchor_);
  UpdateScrollBars();
  UpdateEditor();
  Invalidate();
}

void THexGrid::ColumnsChanged() {
  current_ = ClampToData(current_);
  anchor_ = ClampToData(anchor_);
  UpdateScrollBars();
  UpdateEditor();
  Invalidate();
}

int THexGrid::DataColumnsWidth() const {
  long long total = 0;
  for (std::size_t c = 1; c < col_widths_.size(); ++c) total += DataColumnWidth(static_cast<std::int64_t>(c));
  return static_cast<int>(std::min<long long>(total, 1'000'000'000));
}

std::int64_t THexGrid::MaxTopRow() const {
  const std::int64_t last = RowCount() - 1;
  const int available = ClientHeight() - header_height_;
  std::int64_t top = last;
  int used = RowHeight(last);
  while (top > 1 && used + RowHeight(top - 1) <= available) {
    --top;
    used += RowHeight(top);
  }
  return std::max<std::int64_t>(1, top);
}

void THexGrid::UpdateScrollBars() {
  const std::int64_t max_top = MaxTopRow();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, static_cast<int>(std::min<std::int64_t>(max_top - 1, INT32_MAX)));
  const int visible_rows = std::max(1, (ClientHeight() - header_height_) / std::max(1, default_row_height_));
  vertical->setPageStep(visible_rows);
  vertical->setSingleStep(1);
  QScrollBar* horizontal = horizontalScrollBar();
  const int available = std::max(0, ClientWidth() - AddressColumnWidth());
  horizontal->setRange(0, std::max(0, DataColumnsWidth() - available));
  horizontal->setPageStep(std::max(1, available));
  horizontal->setSingleStep(std::max(1, default_col_width_));
}

std::int64_t THexGrid::TopRow() const {
  return std::int64_t{verticalScrollBar()->value()} + 1;
}

void THexGrid::SetTopRow(std::int64_t row) {
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(row, 1, MaxTopRow()) - 1));
}

void THexGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  UpdateEditor();
}

void THexGrid::scrollContentsBy(int, int) {
  UpdateEditor();
  Invalidate();
}

int THexGrid::ColumnLeft(std::int64_t col) const {
  if (col <= 0) return 0;
  long long x = AddressColumnWidth() - horizontalScrollBar()->value();
  const std::int64_t last = std::min<std::int64_t>(col, static_cast<std::int64_t>(col_widths_.size()));
  for (std::int64_t c = 1; c < last; ++c) x += DataColumnWidth(c);
  return static_cast<int>(std::clamp<long long>(x, INT32_MIN / 2, INT32_MAX / 2));
}

int THexGrid::RowTop(std::int64_t row) const {
  if (row <= 0) return 0;
  const std::int64_t top = TopRow();
  long long y = header_height_;
  constexpr long long kFar = 1'000'000;
  if (row >= top) {
    for (std::int64_t r = top; r < row && y < kFar; ++r) y += RowHeight(r);
  } else {
    for (std::int64_t r = row; r < top && y > -kFar; ++r) y -= RowHeight(r);
  }
  return static_cast<int>(y);
}

QRect THexGrid::CellRect(std::int64_t col, std::int64_t row) const {
  return QRect(ColumnLeft(col), RowTop(row), PaintedColWidth(col), RowHeight(row));
}

GridCell THexGrid::CellAt(QPoint point) const {
  GridCell cell{-1, -1};
  const int fix_width = AddressColumnWidth();
  if (point.x() < fix_width) {
    cell.col = 0;
  } else {
    long long x = fix_width - horizontalScrollBar()->value();
    for (std::size_t c = 1; c < col_widths_.size(); ++c) {
      x += DataColumnWidth(static_cast<std::int64_t>(c));
      if (point.x() < x) {
        cell.col = static_cast<std::int64_t>(c);
        break;
      }
    }
  }
  if (point.y() < header_height_) {
    cell.row = 0;
  } else {
    long long y = header_height_;
    for (std::int64_t r = TopRow(); r < RowCount(); ++r) {
      y += RowHeight(r);
      if (point.y() < y) {
        cell.row = r;
        break;
      }
      if (y > ClientHeight()) break;
    }
  }
  return cell;
}

GridCell THexGrid::ClampToData(GridCell cell) const {
  return {std::clamp<std::int64_t>(cell.col, 1, ColCount() - 1),
          std::clamp<std::int64_t>(cell.row, 1, RowCount() - 1)};
}

GridRect THexGrid::Selection() const {
  return {std::min(anchor_.col, current_.col), std::min(anchor_.row, current_.row),
          std::max(anchor_.col, current_.col), std::max(anchor_.row, current_.row)};
}

void THexGrid::SetSelection(GridCell anchor, GridCell current) {
  anchor_ = ClampToData(anchor);
  MoveCurrent(current, options_.testFlag(goRangeSelect));
}

void THexGrid::MoveTo(GridCell cell) {
  MoveCurrent(cell, false);
}

void THexGrid::MoveCurrent(GridCell cell, bool extend) {
  cell = ClampToData(cell);
  if (cell != current_ && !CommitEditor()) return;
  const bool moved = cell != current_;
  current_ = cell;
  if (!extend || !options_.testFlag(goRangeSelect)) anchor_ = cell;
  ScrollIntoView(cell);
  UpdateEditor();
  Invalidate();
  if (moved) emit CurrentCellChanged();
}

void THexGrid::ScrollIntoView(GridCell cell) {
  if (cell.row < TopRow()) {
    SetTopRow(cell.row);
  } else {
    // Lowest top row that still shows the cell's row in full.
    const int available = ClientHeight() - header_height_;
    std::int64_t top = cell.row;
    int used = RowHeight(top);
    while (top > TopRow() && used + RowHeight(top - 1) <= available) {
      --top;
      used += RowHeight(top);
    }
    if (top > TopRow()) SetTopRow(top);
  }
  const int left = ColumnLeft(cell.col);
  const int right = left + PaintedColWidth(cell.col);
  const int fix_width = AddressColumnWidth();
  QScrollBar* horizontal = horizontalScrollBar();
  if (left < fix_width)
    horizontal->setValue(horizontal->value() - (fix_width - left));
  else if (right > ClientWidth())
    horizontal->setValue(horizontal->value() + std::min(right - ClientWidth(), left - fix_width));
}

bool THexGrid::HandleNavigationKey(QKeyEvent* event) {
  const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
  const std::int64_t page = std::max(1, verticalScrollBar()->pageStep());
  GridCell target = current_;
  switch (event->key()) {
    case Qt::Key_Left:
      target.col -= 1;
      break;
    case Qt::Key_Right:
      target.col += 1;
      break;
    case Qt::Key_Up:
      target.row -= 1;
      break;
    case Qt::Key_Down:
      target.row += 1;
      break;
    case Qt::Key_PageUp:
      target.row -= page;
      break;
    case Qt::Key_PageDown:
      target.row += page;
      break;
    case Qt::Key_Home:
      target.col = 1;
      if (ctrl) target.row = 1;
      break;
    case Qt::Key_End:
      target.col = ColCount() - 1;
      if (ctrl) target.row = RowCount() - 1;
      break;
    default:
      return false;
  }
  MoveCurrent(target, extend);
  return true;
}

void THexGrid::keyPressEvent(QKeyEvent* event) {
  if (HandleNavigationKey(event)) return;
  if (options_.testFlag(goEditing)) {
    if (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      ShowEditor();
      return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.front().isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      ShowEditor();
      if (editor_) {
        editor_->setText(text);
        EditorTextEdited(text);
      }
      return;
    }
  } else if (const QString text = event->text();
             !text.isEmpty() && text.front().isPrint() &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Typing into a grid that does not edit changes nothing; the window tells how to start editing.
    emit TypedWithoutEditing();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool THexGrid::focusNextPrevChild(bool) {
  return false;
}

THexGrid::Sizing THexGrid::SizingAt(QPoint point) const {
  Sizing sizing;
  const int fix_width = AddressColumnWidth();
  if (point.y() < header_height_ && options_.testFlag(goColSizing)) {
    for (std::int64_t c = 0; c < ColCount(); ++c) {
      const int right = ColumnLeft(c) + PaintedColWidth(c);
      if (c > 0 && right < fix_width) continue;
      if (std::abs(point.x() - right) <= kSizingMargin) {
        sizing = {Sizing::Kind::Column, c, point.x(), PaintedColWidth(c)};
        break;
      }
      if (right > point.x() + kSizingMargin) break;
    }
  } else if (point.x() < fix_width && options_.testFlag(goRowSizing)) {
    if (std::abs(point.y() - header_height_) <= kSizingMargin)
      return {Sizing::Kind::Row, 0, point.y(), header_height_};
    int y = header_height_;
    for (std::int64_t r = TopRow(); r < RowCount() && y <= ClientHeight(); ++r) {
      y += RowHeight(r);
      if (std::abs(point.y() - y) <= kSizingMargin) return {Sizing::Kind::Row, r, point.y(), RowHeight(r)};
    }
  }
  return sizing;
}

void THexGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  sizing_ = SizingAt(point);
  if (sizing_.kind != Sizing::Kind::None) return;
  const GridCell cell = CellAt(point);
  if (cell.col < 1 || cell.row < 1) return;
  selecting_ = true;
  MoveCurrent(cell, event->modifiers().testFlag(Qt::ShiftModifier));
}

void THexGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (sizing_.kind == Sizing::Kind::Column) {
    SetColWidth(sizing_.index, sizing_.start_size + point.x() - sizing_.origin);
    return;
  }
  if (sizing_.kind == Sizing::Kind::Row) {
    SetRowHeight(sizing_.index, sizing_.start_size + point.y() - sizing_.origin);
    return;
  }
  if (selecting_ && (event->buttons() & Qt::LeftButton) && options_.testFlag(goRangeSelect)) {
    drag_point_ = point;
    ExtendSelectionTo(point);
    const bool outside = point.y() < header_height_ || point.y() >= ClientHeight();
    if (outside && !autoscroll_->isActive()) autoscroll_->start();
    if (!outside) autoscroll_->stop();
    return;
  }
  const Sizing hover = SizingAt(point);
  if (hover.kind == Sizing::Kind::Column)
    viewport()->setCursor(Qt::SplitHCursor);
  else if (hover.kind == Sizing::Kind::Row)
    viewport()->setCursor(Qt::SplitVCursor);
  else
    viewport()->unsetCursor();
}

void THexGrid::ExtendSelectionTo(QPoint point) {
  const int fix_width = AddressColumnWidth();
  const QPoint inside(std::clamp(point.x(), fix_width, std::max(fix_width, ClientWidth() - 1)),
                      std::clamp(point.y(), header_height_, std::max(header_height_, ClientHeight() - 1)));
  GridCell cell = CellAt(inside);
  if (cell.col < 1) cell.col = ColCount() - 1;  // right of the last column
  if (cell.row < 1) cell.row = RowCount() - 1;  // below the last row
  MoveCurrent(cell, true);
}

void THexGrid::AutoScrollStep() {
  if (!selecting_) {
    autoscroll_->stop();
    return;
  }
  const int below = drag_point_.y() - (ClientHeight() - 1);
  const int above = header_height_ - drag_point_.y();
  const std::int64_t step = 1 + std::max(below, above) / std::max(1, default_row_height_);
  GridCell target = current_;
  target.row += below > 0 ? step : -step;
  MoveCurrent(target, true);
}

void THexGrid::mouseReleaseEvent(QMouseEvent* event) {
  sizing_ = {};
  selecting_ = false;
  autoscroll_->stop();
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void THexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (options_.testFlag(goEditing) && event->button() == Qt::LeftButton) {
    const GridCell cell = CellAt(event->position().toPoint());
    if (cell.col >= 1 && cell.row >= 1) ShowEditor();
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void THexGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  UpdateEditor();
  Invalidate();
}

void THexGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  Invalidate();
}

}  // namespace zembrix
