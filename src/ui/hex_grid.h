// THexGrid: the view of one image document as a grid of cells with a fixed header row and address column.
// The document owns the image; the grid borrows it, lays it out (its GridLayout: the column count), and
// repaints whenever the document says it changed. Only the visible cells are painted, straight from the
// image; no per-row objects exist, so memory does not grow with the number of rows. Cell texts and edit
// parsing come from the image module; this widget paints them, tracks the current cell and selection, and
// passes typed text to the document as undoable changes.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFlags>
#include <QPointer>

#include <cstdint>
#include <map>
#include <vector>

#include "image/cell_text.h"
#include "image/edit_operations.h"
#include "image/grid_layout.h"
#include "image/image_document.h"
#include "image/memory_image.h"

class QLineEdit;
class QTimer;

namespace zembrix {

enum GridOption : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goRowSizing = 1u << 5,
  goColSizing = 1u << 6,
  goEditing = 1u << 7,
  goAlwaysShowEditor = 1u << 8,
  goThumbTracking = 1u << 9,
};
Q_DECLARE_FLAGS(GridOptions, GridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(GridOptions)

class THexGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // `document` must outlive the grid.
  explicit THexGrid(ImageDocument& document, QWidget* parent = nullptr);
  ~THexGrid() override;

  // The document shown, and its image. Changes go through the document, which tells the grid.
  ImageDocument& Document() const { return *document_; }
  const MemoryImage& Image() const { return document_->Image(); }
  const GridLayout& Layout() const { return layout_; }

  // The image's properties as the grid's; the setters are undoable changes of the document (the cell
  // size excepted, which is how the image is shown).
  std::int32_t DataCount() const { return Image().DataCount(); }
  void SetDataCount(std::int32_t count);
  DataSize GetDataSize() const { return Image().GetDataSize(); }
  void SetDataSize(DataSize size);
  std::uint32_t BegAddr() const { return Image().BegAddr(); }
  void SetBegAddr(std::uint32_t addr);
  std::uint16_t DefaultData() const { return Image().DefaultData(); }
  void SetDefaultData(std::uint16_t pattern);
  // Data columns per row: the grid's own layout.
  std::int32_t GridColCount() const { return layout_.Columns(); }
  void SetGridColCount(std::int32_t cols);

  TViewMode ViewMode() const { return view_mode_; }
  void SetViewMode(TViewMode mode);

  // Colours and font colour (the grid's font carries no colour of its own in Qt).
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  QColor FixedColor() const { return fixed_color_; }
  void SetFixedColor(const QColor& color);
  QColor FontColor() const { return font_color_; }
  void SetFontColor(const QColor& color);
  // The text colour of cells whose bytes differ from the image's last loaded or saved state.
  QColor ChangedColor() const { return changed_color_; }
  // Whether a cell's bytes differ from the last loaded or saved state (it is drawn in ChangedColor).
  bool CellChanged(std::int64_t cell) const;
  void SetGridFont(const QFont& font);

  GridOptions Options() const { return options_; }
  void SetOptions(GridOptions options);

  // Sizes. Setting the default column width resets every column, the address column included; setting
  // the default row height resets every row, the header row included.
  int DefaultColWidth() const { return default_col_width_; }
  void SetDefaultColWidth(int width);
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultRowHeight(int height);
  int ColWidth(std::int64_t col) const;
  void SetColWidth(std::int64_t col, int width);
  int RowHeight(std::int64_t row) const;
  void SetRowHeight(std::int64_t row, int height);
  // The stored width of the address column (what the settings dialog and the settings store see).
  int FixColWidth() const { return ColWidth(0); }
  void SetFixColWidth(int width) { SetColWidth(0, width); }
  // The width the address column is painted with: at least the stored width, and never less than the
  // widest address label needs, so that no label is cut. Hit testing, scrolling and cell rectangles use it.
  int AddressColumnWidth() const;
  // A data column is painted at least as wide as the widest text of a cell in the view mode and cell
  // size needs (CellTextWidth), whatever its stored width, so that no value is cut.
  int DataColumnWidth(std::int64_t col) const;
  int CellTextWidth() const;
  // What CellTextWidth is in another view mode and cell size, with the grid's font.
  int CellTextWidthFor(TViewMode mode, DataSize size) const;
  // The width that shows every column unclipped: the address column, the data columns as painted, the
  // vertical scroll bar and the frame.
  int WidthShowingAllColumns() const;
  int ClientWidth() const;
  int ClientHeight() const;

  // Current cell and selection (data cells only).
  std::int64_t Col() const { return current_.col; }
  std::int64_t Row() const { return current_.row; }
  GridCell CurrentCell() const { return current_; }
  std::int64_t CurrentCellNumber() const { return layout_.CellNumber(current_); }
  // Makes cell number n current (see MoveTo).
  void MoveToCellNumber(std::int64_t n) { MoveTo(layout_.CellOfNumber(n)); }
  // Makes `cell` current, collapses the selection to it and scrolls it into view.
  void MoveTo(GridCell cell);
  // Moves the current cell keeping (extend) or collapsing the selection.
  void MoveCurrent(GridCell cell, bool extend);
  GridRect Selection() const;
  void SetSelection(GridCell anchor, GridCell current);
  std::int64_t TopRow() const;
  void SetTopRow(std::int64_t row);
  std::int64_t RowCount() const { return layout_.RowCount(Image()); }
  std::int64_t ColCount() const { return layout_.ColCount(); }
  // The rectangle of a cell in viewport coordinates (may lie outside the viewport).
  QRect CellRect(std::int64_t col, std::int64_t row) const;
  // The cell at a viewport point; col or row is 0 over the headers, -1 past the last one.
  GridCell CellAt(QPoint point) const;

  // The in-place editor: open on the current cell while editing is on; null when closed.
  QLineEdit* Editor() const;
  bool EditorMode() const;
  // The text the editor opens with for a cell.
  QString EditText(GridCell cell) const;
  // The editor's write-through: parses the text into the cell as an undoable change (the keystrokes of
  // one editor session on one cell make one step). Errors propagate to the caller.
  void SetEditText(GridCell cell, const QString& text);

  // Paints the cells covering `area` of the viewport; used by paintEvent and the paint benchmark.
  void PaintGrid(QPainter& painter, const QRect& area);

 signals:
  void CurrentCellChanged();
  void ImageEdited();
  // A character was typed while the grid does not edit.
  void TypedWithoutEditing();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Sizing {
    enum class Kind { None, Column, Row } kind = Kind::None;
    std::int64_t index = 0;
    int origin = 0;
    int start_size = 0;
  };

  void DocumentChanged(DocumentChange change);
  // Repaints; an open editor that the user is not typing into follows bytes changed behind it.
  void Invalidate();
  void RowsChanged();
  void ColumnsChanged();
  void UpdateScrollBars();
  std::int64_t MaxTopRow() const;
  int DataColumnsWidth() const;
  int PaintedColWidth(std::int64_t col) const;  // as ColWidth, with the address column's painted width
  void UpdateHexDigitAdvance();
  void UpdateCellTextWidth();
  int ColumnLeft(std::int64_t col) const;  // viewport x of a column's left edge
  int RowTop(std::int64_t row) const;      // viewport y of a row's top edge (rows at or below TopRow)
  void ScrollIntoView(GridCell cell);
  GridCell ClampToData(GridCell cell) const;
  Sizing SizingAt(QPoint point) const;
  bool HandleNavigationKey(QKeyEvent* event);
  bool OverwriteCharacter(const QKeyEvent& key);
  // Range selection by dragging: extends to the cell under the pointer; past the top or bottom edge the
  // view scrolls on a timer, faster the farther the pointer is.
  void ExtendSelectionTo(QPoint point);
  void AutoScrollStep();

  void UpdateEditor();
  void ShowEditor();
  void HideEditor();
  // Passes the editor's text to the cell once more when the last keystroke was refused, so the error is
  // seen again; false keeps the editor on its cell.
  bool CommitEditor();
  void EditorTextEdited(const QString& text);
  QString RefusalHint(GridCell cell) const;

  ImageDocument* document_;
  int subscription_ = 0;
  GridLayout layout_;
  std::uint64_t editor_session_ = 0;  // merge key of the current editor's keystrokes
  TViewMode view_mode_ = TViewMode::vmHEX;
  QColor color_;
  QColor fixed_color_;
  QColor font_color_ = Qt::black;
  QColor changed_color_ = QColor(0xC8, 0x00, 0x32);
  GridOptions options_;
  int default_col_width_ = 64;
  int default_row_height_ = 24;
  std::vector<int> col_widths_;              // one per base column, the address column first
  int header_height_ = 24;                   // row 0
  double hex_digit_advance_ = 0;             // widest of 0-9 and A-F in the grid's font
  int cell_text_width_ = 0;                  // the widest cell text of the view, with margins
  std::map<std::int64_t, int> row_heights_;  // data rows sized away from the default
  GridCell current_;
  GridCell anchor_;
  bool selecting_ = false;
  Sizing sizing_;
  QTimer* autoscroll_ = nullptr;
  QPoint drag_point_;
  QPointer<QLineEdit> editor_;
  GridCell editor_cell_;
  bool editor_error_pending_ = false;
  bool committing_ = false;
  bool writing_through_ = false;  // the editor's own keystroke is changing the document
};

}  // namespace zembrix
