// THexGrid's painting: headers, data cells, the pure-blue selection, grid lines and the focus rectangle.
// Only the cells inside the painted area are visited. Texts are laid out from one glyph table per font
// and drawn as a few glyph runs per paint, which keeps a full-screen repaint within a few milliseconds.
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "ui/hex_grid.h"

namespace zembrix {
namespace {

const QColor kSelectionBlue(0, 0, 255);

// Glyph indexes and advances of the character codes 0 to 255 in one font.
class GlyphTable {
 public:
  bool Load(const QFont& font) {
    if (valid_ && font == font_) return true;
    font_ = font;
    raw_ = QRawFont::fromFont(font);
    valid_ = raw_.isValid();
    if (!valid_) return false;
    QString all;
    for (int code = 0; code < 256; ++code) all += QChar(code == 0 ? ' ' : code);
    const QList<quint32> indexes = raw_.glyphIndexesForString(all);
    if (indexes.size() != 256) {
      valid_ = false;
      return false;
    }
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(indexes);
    for (int code = 0; code < 256; ++code) {
      glyph_[code] = indexes[code];
      advance_[code] = advances[code].x();
    }
    return true;
  }
  const QRawFont& Raw() const { return raw_; }
  quint32 Glyph(unsigned char code) const { return glyph_[code]; }
  qreal Advance(unsigned char code) const { return advance_[code]; }
  qreal Width(const std::string& text) const {
    qreal width = 0;
    for (const char c : text) width += advance_[static_cast<unsigned char>(c)];
    return width;
  }

 private:
  QFont font_;
  QRawFont raw_;
  bool valid_ = false;
  std::array<quint32, 256> glyph_{};
  std::array<qreal, 256> advance_{};
};

// Texts collected for one colour, drawn in a single glyph run.
class GlyphBatch {
 public:
  void Add(const GlyphTable& table, const std::string& text, QPointF origin) {
    qreal x = origin.x();
    for (const char c : text) {
      const auto code = static_cast<unsigned char>(c);
      indexes_.push_back(table.Glyph(code));
      positions_.push_back(QPointF(x, origin.y()));
      x += table.Advance(code);
    }
  }
  void Draw(QPainter& painter, const GlyphTable& table, const QColor& color) {
    if (indexes_.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(table.Raw());
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    painter.setPen(color);
    painter.drawGlyphRun(QPointF(0, 0), run);
    indexes_.clear();
    positions_.clear();
  }

 private:
  QList<quint32> indexes_;
  QList<QPointF> positions_;
};

GlyphTable& TableFor(const QFont& font) {
  static GlyphTable table;  // painting happens on the main thread only
  table.Load(font);
  return table;
}

// Opaque pictures of cell texts on their background, made once per text, colour pair and row height and
// then copied into place: copying is several times cheaper than blending the glyphs of every cell anew.
// The cache is bounded and starts over when the font changes or it is full.
class TextSprites {
 public:
  // Call at the start of each paint: it bounds how many new pictures one paint makes.
  void StartPaint(const GlyphTable& table) {
    if (&table.Raw() != raw_ || table.Raw() != font_) {
      sprites_.clear();
      raw_ = &table.Raw();
      font_ = table.Raw();
    }
    made_this_paint_ = 0;
  }

  // The picture of the text, or nullptr when it is not cached and this paint has made enough already (the
  // caller then draws the glyphs itself).
  const QImage* Get(const GlyphTable& table, qreal ascent, const std::string& text, QRgb color,
                    QRgb background, int height, int max_width) {
    key_.assign(text);
    key_.append(reinterpret_cast<const char*>(&max_width), sizeof max_width);
    key_.append(reinterpret_cast<const char*>(&color), sizeof color);
    key_.append(reinterpret_cast<const char*>(&background), sizeof background);
    key_.append(reinterpret_cast<const char*>(&height), sizeof height);
    if (const auto it = sprites_.find(key_); it != sprites_.end()) return &it->second;
    if (made_this_paint_ >= kMaxNewPerPaint) return nullptr;
    ++made_this_paint_;
    if (sprites_.size() >= kMaxSprites) sprites_.clear();
    // No wider than the cell, so that a picture is cut at the cell's edge by its own size.
    const int width =
        std::clamp(static_cast<int>(std::ceil(table.Width(text))) + 1, 1, std::max(1, max_width));
    QImage sprite(width, std::max(1, height), QImage::Format_RGB32);
    sprite.fill(background);
    {
      QPainter painter(&sprite);
      GlyphBatch batch;
      batch.Add(table, text, QPointF(0, ascent));
      batch.Draw(painter, table, QColor::fromRgb(color));
    }
    return &sprites_.emplace(key_, std::move(sprite)).first->second;
  }

 private:
  static constexpr std::size_t kMaxSprites = 16384;
  static constexpr int kMaxNewPerPaint = 64;
  const QRawFont* raw_ = nullptr;
  int made_this_paint_ = 0;
  std::string key_;
  QRawFont font_;
  std::unordered_map<std::string, QImage> sprites_;
};

TextSprites& Sprites() {
  static TextSprites sprites;  // main thread only, like the glyph table
  return sprites;
}

// Draws one text at the cell's inner origin, clipped to the cell; texts that fit go into the batch.
class CellTextPainter {
 public:
  CellTextPainter(QPainter& painter, const QFont& font) : painter_(painter), font_(font) {
    table_ = &TableFor(font);
    use_glyphs_ = table_->Raw().isValid();
    if (use_glyphs_) Sprites().StartPaint(*table_);
    ascent_ = use_glyphs_ ? table_->Raw().ascent() : QFontMetricsF(font).ascent();
    descent_ = use_glyphs_ ? table_->Raw().descent() : QFontMetricsF(font).descent();
  }
  // Digits and the letters A to F have no descenders; only character texts need room below the line.
  void SetDescenders(bool descenders) { descenders_ = descenders; }

  void Draw(const std::string& text, const QRect& cell, GlyphBatch& batch, const QColor& color) {
    const QPointF origin(cell.left() + 2, cell.top() + 2 + ascent_);
    if (use_glyphs_) {
      // A text wider than its cell is noted, so that the caller clips the batch to the column before
      // drawing it; a font taller than the row needs a clip of its own.
      const bool fits = cell.top() + 2 + ascent_ + (descenders_ ? descent_ : 0) <= cell.bottom() + 1.5;
      if (fits) {
        if (origin.x() + table_->Width(text) > cell.right() + 1) overflow_ = true;
        batch.Add(*table_, text, origin);
        return;
      }
      painter_.save();
      painter_.setClipRect(cell, Qt::IntersectClip);
      GlyphBatch single;
      single.Add(*table_, text, origin);
      single.Draw(painter_, *table_, color);
      painter_.restore();
      return;
    }
    painter_.save();
    painter_.setClipRect(cell, Qt::IntersectClip);
    painter_.setPen(color);
    painter_.setFont(font_);
    painter_.drawText(origin, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    painter_.restore();
  }

  // A data cell's text on its solid background, copied from a picture that covers the cell from the text
  // origin to its right and bottom edges at most, so the picture itself cuts what does not fit.
  void DrawOnBackground(const std::string& text, const QRect& cell, const QColor& color,
                        const QColor& background, GlyphBatch& fallback) {
    if (!use_glyphs_ || cell.height() <= 2) {
      Draw(text, cell, fallback, color);
      return;
    }
    if (const QImage* sprite = Sprites().Get(*table_, ascent_, text, color.rgb(), background.rgb(),
                                             cell.height() - 2, cell.width() - 2)) {
      painter_.drawImage(QPoint(cell.left() + 2, cell.top() + 2), *sprite);
      return;
    }
    Draw(text, cell, fallback, color);
  }

  // Whether a batched text reached past its cell since the last call.
  bool TakeOverflow() { return std::exchange(overflow_, false); }

  void Flush(GlyphBatch& batch, const QColor& color) {
    if (use_glyphs_) batch.Draw(painter_, *table_, color);
  }

 private:
  QPainter& painter_;
  QFont font_;
  GlyphTable* table_ = nullptr;
  bool use_glyphs_ = false;
  qreal ascent_ = 0;
  qreal descent_ = 0;
  bool descenders_ = false;
  bool overflow_ = false;
};

}  // namespace

void THexGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  PaintGrid(painter, event->rect());
}

void THexGrid::PaintGrid(QPainter& painter, const QRect& area) {
  const int fix_width = ColWidth(0);
  const int width = ClientWidth();
  const int height = ClientHeight();
  const QColor line_color = palette().color(QPalette::Mid);
  const QColor fixed_line_color = palette().color(QPalette::Dark);
  const QColor highlight_text = palette().color(QPalette::HighlightedText);
  const GridRect selection = Selection();
  const bool focused = hasFocus() || EditorMode();
  CellTextPainter texts(painter, font());
  GlyphBatch normal_batch;
  GlyphBatch selected_batch;

  // Visible columns and rows, as (index, rectangle edge) runs.
  struct Span {
    std::int64_t index;
    int start;
    int size;
  };
  std::vector<Span> columns;
  for (std::int64_t c = 1, x = ColumnLeft(1); c < ColCount() && x < std::min(width, area.right() + 1); ++c) {
    const int w = ColWidth(c);
    if (x + w > fix_width && x + w > area.left()) columns.push_back({c, static_cast<int>(x), w});
    x += w;
  }
  std::vector<Span> rows;
  for (std::int64_t r = TopRow(), y = header_height_;
       r < RowCount() && y < std::min(height, area.bottom() + 1); ++r) {
    const int h = RowHeight(r);
    if (y + h > area.top()) rows.push_back({r, static_cast<int>(y), h});
    y += h;
  }

  // Data area: background, the selection as one rectangle, then the texts column by column. Each column's
  // texts go out as one glyph run clipped to the column, so text wider than its cell is cut at the cell's
  // edge without a clip per cell.
  const QRect data_area(fix_width, header_height_, std::max(0, width - fix_width),
                        std::max(0, height - header_height_));
  painter.save();
  painter.setClipRect(data_area.intersected(area));
  painter.fillRect(data_area, color_);
  const Span* sel_left = nullptr;
  const Span* sel_right = nullptr;
  for (const Span& col : columns)
    if (col.index >= selection.left && col.index <= selection.right) {
      if (!sel_left) sel_left = &col;
      sel_right = &col;
    }
  const Span* sel_top = nullptr;
  const Span* sel_bottom = nullptr;
  for (const Span& row : rows)
    if (row.index >= selection.top && row.index <= selection.bottom) {
      if (!sel_top) sel_top = &row;
      sel_bottom = &row;
    }
  if (sel_left && sel_top)
    painter.fillRect(
        QRect(QPoint(sel_left->start, sel_top->start),
              QPoint(sel_right->start + sel_right->size - 1, sel_bottom->start + sel_bottom->size - 1)),
        kSelectionBlue);
  const QRect data_clip = data_area.intersected(area);
  texts.SetDescenders(view_mode_ == TViewMode::vmASCII);
  for (const Span& col : columns) {
    for (const Span& row : rows) {
      const QRect cell(col.start, row.start, col.size, row.size);
      const bool selected = col.index >= selection.left && col.index <= selection.right &&
                            row.index >= selection.top && row.index <= selection.bottom;
      // Only the focused current cell keeps the font colour on the blue; unfocused, it reads like the rest.
      const bool current = focused && col.index == current_.col && row.index == current_.row;
      const std::string text = FormatCell(image_, {col.index, row.index}, view_mode_);
      if (selected && !current)
        texts.DrawOnBackground(text, cell, highlight_text, kSelectionBlue, selected_batch);
      else
        texts.DrawOnBackground(text, cell, font_color_, selected ? kSelectionBlue : color_, normal_batch);
    }
    const bool clip = texts.TakeOverflow();
    if (clip) painter.setClipRect(QRect(col.start, header_height_, col.size, height).intersected(data_clip));
    texts.Flush(normal_batch, font_color_);
    texts.Flush(selected_batch, highlight_text);
    if (clip) painter.setClipRect(data_clip);
  }
  painter.setClipRect(data_clip);
  texts.SetDescenders(false);
  if (options_ & (goVertLine | goHorzLine)) {
    painter.setPen(line_color);
    if (options_.testFlag(goVertLine))
      for (const Span& col : columns) {
        const int x = col.start + col.size - 1;
        painter.drawLine(x, header_height_, x, height);
      }
    if (options_.testFlag(goHorzLine))
      for (const Span& row : rows) {
        const int y = row.start + row.size - 1;
        painter.drawLine(fix_width, y, width, y);
      }
  }
  if (hasFocus() && !EditorMode()) {
    const QRect focus = CellRect(current_.col, current_.row).adjusted(0, 0, -1, -1);
    QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(focus);
  }
  painter.restore();

  // Header row (column numbers) and address column.
  painter.save();
  painter.setClipRect(QRect(0, 0, width, header_height_).intersected(area));
  painter.fillRect(QRect(0, 0, width, header_height_), fixed_color_);
  painter.setClipRect(QRect(fix_width, 0, std::max(0, width - fix_width), header_height_).intersected(area));
  const QRect header_clip =
      QRect(fix_width, 0, std::max(0, width - fix_width), header_height_).intersected(area);
  for (const Span& col : columns) {
    texts.Draw(ColumnHeaderText(col.index), QRect(col.start, 0, col.size, header_height_), normal_batch,
               font_color_);
    const bool clip = texts.TakeOverflow();
    if (clip) painter.setClipRect(QRect(col.start, 0, col.size, header_height_).intersected(header_clip));
    texts.Flush(normal_batch, font_color_);
    if (clip) painter.setClipRect(header_clip);
  }
  painter.setClipRect(header_clip);
  painter.setPen(fixed_line_color);
  if (options_.testFlag(goFixedVertLine))
    for (const Span& col : columns) {
      const int x = col.start + col.size - 1;
      painter.drawLine(x, 0, x, header_height_ - 1);
    }
  painter.restore();

  painter.save();
  painter.setClipRect(
      QRect(0, header_height_, fix_width, std::max(0, height - header_height_)).intersected(area));
  painter.fillRect(QRect(0, header_height_, fix_width, std::max(0, height - header_height_)), fixed_color_);
  for (const Span& row : rows)
    texts.Draw(RowAddressText(image_, row.index), QRect(0, row.start, fix_width, row.size), normal_batch,
               font_color_);
  texts.Flush(normal_batch, font_color_);
  painter.setPen(fixed_line_color);
  if (options_.testFlag(goFixedHorzLine))
    for (const Span& row : rows) {
      const int y = row.start + row.size - 1;
      painter.drawLine(0, y, fix_width - 1, y);
    }
  painter.restore();

  painter.save();
  painter.setClipRect(area);
  painter.setPen(fixed_line_color);
  if (options_.testFlag(goFixedVertLine)) painter.drawLine(fix_width - 1, 0, fix_width - 1, height);
  if (options_.testFlag(goFixedHorzLine)) painter.drawLine(0, header_height_ - 1, width, header_height_ - 1);
  painter.restore();
}

}  // namespace zembrix
