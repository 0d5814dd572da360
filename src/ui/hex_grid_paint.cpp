// THexGrid's painting: headers, data cells, the pure-blue selection, grid lines and the focus rectangle.
// Only the cells inside the painted area are visited. Data cells are copied piece by piece from small
// pre-rendered tables of texts; headers are laid out from one glyph table per font and drawn as glyph runs.
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "ui/hex_grid.h"

#include "image/value_width.h"
#include "ui/hex_grid_pieces.h"

namespace zembrix {
namespace {

const QColor kSelectionBlue(0, 0, 255);
// The background of a cell holding bits its memory does not keep (a 14-bit PIC word above 3FFF).
const QColor kTooWideBackground(0xFF, 0xC8, 0x64);

// Grid lines are one pixel wide and end points included; filled as rectangles they take the fast solid
// fill instead of a per-pixel line walk, which matters for a screen of vertical lines.
QRect VerticalLine(int x, int top, int bottom) {
  return QRect(x, top, 1, bottom - top + 1);
}
QRect HorizontalLine(int left, int right, int y) {
  return QRect(left, y, right - left + 1, 1);
}

// Glyph indexes and advances of the character codes 0 to 255 in one font.
class GlyphTable {
 public:
  bool Load(const QFont& font) {
    if (valid_ && font == font_) return true;
    font_ = font;
    ++generation_;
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
  // Changes whenever the table is loaded for another font.
  std::uint64_t Generation() const { return generation_; }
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
  std::uint64_t generation_ = 0;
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

// Positions inside a text are kept in 1/64 px, the unit of the fonts' advances, so that a piece drawn
// after another lands on exactly the sub-pixel position it has inside the whole text.
constexpr int kSubPixels = 64;

// The sub-pixel positions at which the font's glyphs really differ: the painter rounds a glyph's position
// to a few steps per pixel, so one atlas per step serves every 1/64 px offset in it. Found by drawing a few
// glyphs at each offset and keeping the first offset of each distinct picture.
std::array<std::uint8_t, kSubPixels> PhaseSteps(const GlyphTable& glyphs) {
  std::array<std::uint8_t, kSubPixels> step{};
  const std::string probe = "08AWg";
  const qreal ascent = glyphs.Raw().ascent();
  const int pitch = static_cast<int>(std::ceil(glyphs.Raw().averageCharWidth() * 2 + ascent)) + 4;
  const int height = static_cast<int>(std::ceil(ascent + glyphs.Raw().descent())) + 4;
  std::vector<std::pair<QImage, int>> seen;
  for (int phase = 0; phase < kSubPixels; ++phase) {
    QImage picture(pitch * static_cast<int>(probe.size()), height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
      QPainter painter(&picture);
      GlyphBatch batch;
      for (std::size_t i = 0; i < probe.size(); ++i)
        batch.Add(glyphs, probe.substr(i, 1),
                  QPointF(qreal(pitch) * i + 2 + qreal(phase) / kSubPixels, ascent + 2));
      batch.Draw(painter, glyphs, Qt::black);
    }
    const auto same =
        std::find_if(seen.begin(), seen.end(), [&](const auto& known) { return known.first == picture; });
    if (same == seen.end()) {
      seen.emplace_back(std::move(picture), phase);
      step[static_cast<std::size_t>(phase)] = static_cast<std::uint8_t>(phase);
    } else {
      step[static_cast<std::size_t>(phase)] = static_cast<std::uint8_t>(same->second);
    }
  }
  return step;
}

// Which pictures an atlas holds: a piece table in one colour pair and height, each text starting at the
// sub-pixel offset `phase` / 64.
struct AtlasKey {
  PieceTable table;
  QRgb color;
  QRgb background;
  int height;
  int phase;
  bool operator==(const AtlasKey&) const = default;
};

// Pictures of the entries of one piece table, laid out on a single image and rendered with one glyph run;
// a cell then costs one or two opaque copies from it, which is several times cheaper than blending its
// glyphs anew, and the number of pictures does not depend on the data shown.
class PieceAtlas {
 public:
  PieceAtlas(const GlyphTable& glyphs, qreal ascent, qreal descent, const AtlasKey& key)
      : height_(key.height) {
    const int count = PieceTableSize(key.table);
    const qreal phase = qreal(key.phase) / kSubPixels;
    std::vector<std::string> texts(static_cast<std::size_t>(count));
    widths_.resize(texts.size());
    advances_.resize(texts.size());
    int widest = 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      texts[i] = PieceText(key.table, static_cast<int>(i));
      const qreal width = glyphs.Width(texts[i]);
      advances_[i] = static_cast<int>(std::lround(width * kSubPixels));
      widths_[i] = static_cast<int>(std::ceil(phase + width)) + 1;
      widest = std::max(widest, widths_[i]);
    }
    // One entry under the other, so that the lines of an entry lie next to each other in memory: copying
    // a cell then reads one short contiguous block, whatever the size of the table.
    pitch_ = widest + 2;
    image_ = QImage(pitch_, count * height_, QImage::Format_RGB32);
    image_.fill(key.background);
    bytes_ = image_.sizeInBytes();
    QPainter painter(&image_);
    const QColor color = QColor::fromRgb(key.color);
    const bool bleeds = std::ceil(ascent + descent) > height_;
    GlyphBatch batch;
    for (int i = 0; i < count; ++i) {
      batch.Add(glyphs, texts[static_cast<std::size_t>(i)], QPointF(Origin(i)) + QPointF(phase, ascent));
      if (!bleeds) continue;
      // A font taller than the row: each entry is cut at its own bottom edge, as the cell cuts its text.
      painter.setClipRect(QRect(Origin(i), QSize(pitch_, height_)));
      batch.Draw(painter, glyphs, color);
    }
    painter.setClipping(false);
    batch.Draw(painter, glyphs, color);
  }

  // Copies entry `index` to `at`, cut to `max_width` and to the atlas height; returns its advance in
  // 1/64 px.
  int Draw(QPainter& painter, int index, QPoint at, int max_width) const {
    const auto i = static_cast<std::size_t>(index);
    const int width = std::min(widths_[i], max_width);
    if (width > 0) painter.drawImage(at, image_, QRect(Origin(index), QSize(width, height_)));
    return advances_[i];
  }

  qsizetype Bytes() const { return bytes_; }

 private:
  QPoint Origin(int index) const { return {0, index * height_}; }

  int height_;
  int pitch_ = 1;
  qsizetype bytes_ = 0;
  QImage image_;
  std::vector<int> widths_;
  std::vector<int> advances_;
};

// The atlases in use, made on first need and kept until the font changes or they take too much memory.
class PieceAtlases {
 public:
  void StartPaint(const GlyphTable& glyphs) {
    if (glyphs.Generation() != generation_) steps_ = PhaseSteps(glyphs);
    if (glyphs.Generation() != generation_ || bytes_ > kMaxBytes) {
      atlases_.clear();
      bytes_ = 0;
      generation_ = glyphs.Generation();
    }
  }

  // The offset, in 1/64 px, whose pictures are the same as those at `phase`.
  int Step(int phase) const { return steps_[static_cast<std::size_t>(phase)]; }

  const PieceAtlas& Get(const GlyphTable& glyphs, qreal ascent, qreal descent, const AtlasKey& key) {
    for (const auto& [known, atlas] : atlases_)
      if (known == key) return *atlas;
    atlases_.emplace_back(key, std::make_unique<PieceAtlas>(glyphs, ascent, descent, key));
    bytes_ += atlases_.back().second->Bytes();
    return *atlases_.back().second;
  }

 private:
  static constexpr qsizetype kMaxBytes = qsizetype{48} << 20;
  std::uint64_t generation_ = 0;
  std::array<std::uint8_t, kSubPixels> steps_{};
  qsizetype bytes_ = 0;
  std::vector<std::pair<AtlasKey, std::unique_ptr<PieceAtlas>>> atlases_;
};

PieceAtlases& Atlases() {
  static PieceAtlases atlases;  // main thread only, like the glyph table
  return atlases;
}

// Draws one text at the cell's inner origin, clipped to the cell; texts that fit go into the batch.
class CellTextPainter {
 public:
  CellTextPainter(QPainter& painter, const QFont& font) : painter_(painter), font_(font) {
    table_ = &TableFor(font);
    use_glyphs_ = table_->Raw().isValid();
    if (use_glyphs_) Atlases().StartPaint(*table_);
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

  // Whether a batched text reached past its cell since the last call.
  bool TakeOverflow() { return std::exchange(overflow_, false); }

  void Flush(GlyphBatch& batch, const QColor& color) {
    if (use_glyphs_) batch.Draw(painter_, *table_, color);
  }

  bool UsesAtlases() const { return use_glyphs_; }
  const PieceAtlas& Atlas(const AtlasKey& key) { return Atlases().Get(*table_, ascent_, descent_, key); }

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

// The data cells' texts in three colour pairs, each cell copied piece by piece from the atlases. A
// picture covers the cell from the text origin to its right and bottom edges at most, so the copy itself
// cuts what does not fit and no clip is needed.
class DataCellPainter {
 public:
  enum Style { kNormal, kSelected, kCurrentOnBlue, kChanged, kTooWide, kStyleCount };

  DataCellPainter(QPainter& painter, CellTextPainter& texts,
                  std::array<std::pair<QRgb, QRgb>, kStyleCount> styles)
      : painter_(painter), texts_(texts), styles_(styles) {}

  void Draw(const CellPieces& pieces, const QRect& cell, Style style) {
    const int width = cell.width() - 2;
    const int height = cell.height() - 2;
    if (width <= 0 || height <= 0) return;
    if (height != height_) {
      resolved_.assign(resolved_.size(), nullptr);
      height_ = height;
    }
    const QPoint origin(cell.left() + 2, cell.top() + 2);
    int position = 0;  // in 1/64 px from the text origin
    for (int k = 0; k < pieces.count; ++k) {
      const int offset = position / kSubPixels;
      if (offset >= width) break;
      const CellPiece& piece = pieces.piece[static_cast<std::size_t>(k)];
      const int phase = Atlases().Step(position % kSubPixels);
      const PieceAtlas*& atlas = resolved_[(static_cast<std::size_t>(style) * kPieceTableCount +
                                            static_cast<std::size_t>(piece.table)) *
                                               kSubPixels +
                                           static_cast<std::size_t>(phase)];
      if (!atlas)
        atlas = &texts_.Atlas({piece.table, styles_[style].first, styles_[style].second, height, phase});
      position += atlas->Draw(painter_, piece.index, origin + QPoint(offset, 0), width - offset);
    }
  }

 private:
  QPainter& painter_;
  CellTextPainter& texts_;
  std::array<std::pair<QRgb, QRgb>, kStyleCount> styles_;
  int height_ = -1;
  // The atlas of each style, table and phase, looked up once per paint and row height.
  std::vector<const PieceAtlas*> resolved_ =
      std::vector<const PieceAtlas*>(std::size_t{kStyleCount} * kPieceTableCount * kSubPixels, nullptr);
};

}  // namespace

void THexGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  PaintGrid(painter, event->rect());
}

bool THexGrid::CellChanged(std::int64_t cell) const {
  const std::int64_t first = Image().CellIndex(cell);
  for (std::int64_t i = first; i < first + Image().CellBytes(); ++i)
    if (document_->IsByteChanged(i)) return true;
  return false;
}

void THexGrid::PaintGrid(QPainter& painter, const QRect& area) {
  const int fix_width = AddressColumnWidth();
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
    const int w = DataColumnWidth(c);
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
  texts.SetDescenders(CodecOf(view_mode_).glyphs == CellGlyphs::kAnyCharacter);
  if (texts.UsesAtlases()) {
    DataCellPainter cells(painter, texts,
                          {{{font_color_.rgb(), color_.rgb()},
                            {highlight_text.rgb(), kSelectionBlue.rgb()},
                            {font_color_.rgb(), kSelectionBlue.rgb()},
                            {changed_color_.rgb(), color_.rgb()},
                            {font_color_.rgb(), kTooWideBackground.rgb()}}});
    const std::optional<std::uint16_t> value_mask = CellValueMask(Image());
    const std::uint16_t outside = value_mask ? static_cast<std::uint16_t>(~*value_mask) : 0;
    const MemoryImage& image = Image();
    const DataSize size = image.GetDataSize();
    const bool marks_changes = document_->HasChanges();
    for (const Span& row : rows) {
      const std::int64_t first_cell = layout_.CellNumber({1, row.index});
      const bool row_selected = row.index >= selection.top && row.index <= selection.bottom;
      for (const Span& col : columns) {
        const bool selected = row_selected && col.index >= selection.left && col.index <= selection.right;
        // Only the focused current cell keeps the font colour on the blue; unfocused, it reads like the rest.
        const bool current = focused && col.index == current_.col && row.index == current_.row;
        const auto style = !selected ? DataCellPainter::kNormal
                           : current ? DataCellPainter::kCurrentOnBlue
                                     : DataCellPainter::kSelected;
        const std::uint16_t value = image.CellValue(first_cell + col.index - 1);
        const bool changed = marks_changes && !selected && CellChanged(first_cell + col.index - 1);
        // FFFF is the erased word of a file, taken as such by Write and Verify.
        const bool too_wide = !selected && (value & outside) != 0 && value != 0xFFFF;
        cells.Draw(SplitCellText(value, view_mode_, size), QRect(col.start, row.start, col.size, row.size),
                   too_wide  ? DataCellPainter::kTooWide
                   : changed ? DataCellPainter::kChanged
                             : style);
      }
    }
  } else {
    for (const Span& col : columns) {
      for (const Span& row : rows) {
        const QRect cell(col.start, row.start, col.size, row.size);
        const bool selected = col.index >= selection.left && col.index <= selection.right &&
                              row.index >= selection.top && row.index <= selection.bottom;
        const bool current = focused && col.index == current_.col && row.index == current_.row;
        const std::int64_t number = layout_.CellNumber({col.index, row.index});
        const std::string text = FormatCell(Image(), number, view_mode_);
        const QColor normal = !selected && CellChanged(number) ? changed_color_ : font_color_;
        texts.Draw(text, cell, selected && !current ? selected_batch : normal_batch,
                   selected && !current ? highlight_text : normal);
      }
    }
  }
  painter.setClipRect(data_clip);
  texts.SetDescenders(false);
  if (options_ & (goVertLine | goHorzLine)) {
    if (options_.testFlag(goVertLine))
      for (const Span& col : columns) {
        const int x = col.start + col.size - 1;
        painter.fillRect(VerticalLine(x, header_height_, height), line_color);
      }
    if (options_.testFlag(goHorzLine))
      for (const Span& row : rows) {
        const int y = row.start + row.size - 1;
        painter.fillRect(HorizontalLine(fix_width, width, y), line_color);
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
  if (options_.testFlag(goFixedVertLine))
    for (const Span& col : columns) {
      const int x = col.start + col.size - 1;
      painter.fillRect(VerticalLine(x, 0, header_height_ - 1), fixed_line_color);
    }
  painter.restore();

  painter.save();
  painter.setClipRect(
      QRect(0, header_height_, fix_width, std::max(0, height - header_height_)).intersected(area));
  painter.fillRect(QRect(0, header_height_, fix_width, std::max(0, height - header_height_)), fixed_color_);
  for (const Span& row : rows)
    texts.Draw(RowAddressText(Image(), layout_, row.index), QRect(0, row.start, fix_width, row.size),
               normal_batch, font_color_);
  texts.Flush(normal_batch, font_color_);
  if (options_.testFlag(goFixedHorzLine))
    for (const Span& row : rows) {
      const int y = row.start + row.size - 1;
      painter.fillRect(HorizontalLine(0, fix_width - 1, y), fixed_line_color);
    }
  painter.restore();

  painter.save();
  painter.setClipRect(area);
  if (options_.testFlag(goFixedVertLine))
    painter.fillRect(VerticalLine(fix_width - 1, 0, height), fixed_line_color);
  if (options_.testFlag(goFixedHorzLine))
    painter.fillRect(HorizontalLine(0, width, header_height_ - 1), fixed_line_color);
  painter.restore();
}

}  // namespace zembrix
