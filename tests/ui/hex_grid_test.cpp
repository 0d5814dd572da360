// THexGrid driven like a user does: typing into the in-place editor key by key in every view mode and
// cell size, selecting with mouse and keys, sizing columns and rows, scrolling, and the painted selection.
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include "ui/hex_grid.h"
#include "ui/hex_grid_pieces.h"
#include "ui_test_support.h"

using namespace zembrix;

Q_DECLARE_METATYPE(zembrix::TViewMode)
Q_DECLARE_METATYPE(zembrix::DataSize)

namespace {

// A grid as the main window makes it, shown and focused, with 32 bytes of 00.
struct ShownGrid {
  ImageDocument document;
  THexGrid grid{document};
  ShownGrid() {
    grid.SetGridColCount(16);
    grid.SetDataCount(32);
    test::Arrange(grid, [&](MemoryImage& image) {
      image.SetStore(std::vector<std::uint8_t>(image.Store().size(), 0));
    });
    grid.SetDefaultColWidth(30);
    grid.SetDefaultRowHeight(15);
    grid.SetFixColWidth(30);
    grid.SetOptions(goRangeSelect | goRowSizing | goColSizing | goThumbTracking);
    grid.resize(600, 300);
    grid.show();
    grid.activateWindow();
    if (!QTest::qWaitForWindowActive(&grid)) qWarning("grid window not active");
    grid.setFocus();
  }
  QPoint CellCentre(std::int64_t col, std::int64_t row) const { return grid.CellRect(col, row).center(); }
};

QImage PaintedGrid(THexGrid& grid) {
  QImage image(grid.ClientWidth(), grid.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  grid.PaintGrid(painter, image.rect());
  return image;
}

// What a cell must look like: its text drawn by the painter at the cell's text origin on the background,
// cut at the cell's edges.
QImage ExpectedCell(const THexGrid& grid, QSize size, const QString& text, QColor pen, QColor background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  painter.setFont(grid.font());
  painter.setPen(pen);
  painter.drawText(QPointF(2, 2 + QFontMetricsF(grid.font()).ascent()), text);
  return image;
}

int DifferingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

// The rightmost column of a rectangle holding a pixel other than `background`, or -1.
int RightmostInk(const QImage& image, const QRect& rect, QColor background) {
  for (int x = rect.right(); x >= rect.left(); --x)
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      if (image.pixelColor(x, y) != background) return x;
  return -1;
}

QString CellHex(const MemoryImage& image, DataSize size) {
  return size == DataSize::dsByte ? QString("%1").arg(image.GetByte(0), 2, 16, QChar('0')).toUpper()
                                  : QString("%1").arg(image.CellValue(0), 4, 16, QChar('0')).toUpper();
}

}  // namespace

class HexGridTest : public QObject {
  Q_OBJECT

 private slots:
  void TypingWritesThroughKeyByKey_data() {
    QTest::addColumn<TViewMode>("mode");
    QTest::addColumn<DataSize>("size");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("after_each_key");  // the first cell's value after each keystroke
    QTest::addColumn<QStringList>("errors");
    const auto b = DataSize::dsByte;
    const auto w = DataSize::dsWord;
    QTest::newRow("8 HEX 12") << TViewMode::vmHEX << b << "12" << QStringList{"01", "12"} << QStringList{};
    QTest::newRow("8 HEX lower case")
        << TViewMode::vmHEX << b << "af" << QStringList{"0A", "AF"} << QStringList{};
    QTest::newRow("8 HEX G refused") << TViewMode::vmHEX << b << "G" << QStringList{"00"}
                                     << QStringList{"'$G' is not a valid integer value"};
    QTest::newRow("8 HEX 1FF too big") << TViewMode::vmHEX << b << "1FF" << QStringList{"01", "1F", "1F"}
                                       << QStringList{"Range check error"};
    QTest::newRow("8 BIN 1x1") << TViewMode::vmBIN << b << "1x1" << QStringList{"01", "01", "03"}
                               << QStringList{};
    QTest::newRow("8 BIN nine ones") << TViewMode::vmBIN << b << "111111111"
                                     << QStringList{"01", "03", "07", "0F", "1F", "3F", "7F", "FF", "FF"}
                                     << QStringList{"Range check error"};
    QTest::newRow("8 DEC 255") << TViewMode::vmDEC << b << "255" << QStringList{"02", "19", "FF"}
                               << QStringList{};
    QTest::newRow("8 DEC 256") << TViewMode::vmDEC << b << "256" << QStringList{"02", "19", "19"}
                               << QStringList{"Range check error"};
    QTest::newRow("8 DEC -1") << TViewMode::vmDEC << b << "-1" << QStringList{"00", "00"}
                              << QStringList{"'-' is not a valid integer value", "Range check error"};
    QTest::newRow("8 ASCII A") << TViewMode::vmASCII << b << "A" << QStringList{"41"} << QStringList{};
    QTest::newRow("16 HEX 12345") << TViewMode::vmHEX << w << "12345"
                                  << QStringList{"0001", "0012", "0123", "1234", "2345"} << QStringList{};
    QTest::newRow("16 HEX -1") << TViewMode::vmHEX << w << "-1" << QStringList{"0000", "0000"}
                               << QStringList{"'$-' is not a valid integer value",
                                              "'$-1' is not a valid integer value"};
    QTest::newRow("16 DEC -1") << TViewMode::vmDEC << w << "-1" << QStringList{"0000", "00FF"}
                               << QStringList{"'-' is not a valid integer value"};
    QTest::newRow("16 DEC -300") << TViewMode::vmDEC << w << "-300"
                                 << QStringList{"0000", "00FD", "00E2", "FFD4"}
                                 << QStringList{"'-' is not a valid integer value"};
    QTest::newRow("16 BIN 1 and 16 zeros")
        << TViewMode::vmBIN << w << "10000000000000000"
        << QStringList{"0001", "0002", "0004", "0008", "0010", "0020", "0040", "0080", "0100",
                       "0200", "0400", "0800", "1000", "2000", "4000", "8000", "0000"}
        << QStringList{};
    QTest::newRow("16 ASCII A then B")
        << TViewMode::vmASCII << w << "AB" << QStringList{"4120", "4142"} << QStringList{};
  }

  void TypingWritesThroughKeyByKey() {
    QFETCH(TViewMode, mode);
    QFETCH(DataSize, size);
    QFETCH(QString, keys);
    QFETCH(QStringList, after_each_key);
    QFETCH(QStringList, errors);
    test::MessageRecorder messages;
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDataSize(size);
    grid.SetViewMode(mode);
    grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor);
    QLineEdit* editor = grid.Editor();
    QVERIFY(editor);
    QCOMPARE(editor->selectedText(), editor->text());  // opens with the cell's text selected
    QStringList seen;
    for (const QChar key : keys) {
      QTest::keyClicks(editor, QString(key));
      seen << CellHex(grid.Image(), size);
    }
    QCOMPARE(seen, after_each_key);
    // Each refusal gives the error's own text, then which cell refused it and what the cell takes.
    QStringList first_lines;
    for (const QString& shown : messages.Texts()) {
      first_lines << shown.section('\n', 0, 0);
      QVERIFY2(shown.section('\n', 1).startsWith("Cell 000000 takes "), qPrintable(shown));
    }
    QCOMPARE(first_lines, errors);
    QCOMPARE(grid.Image().GetByte(2), 0x00);  // the neighbour is untouched
    // Unsaved exactly while the cell differs from what it held; typing back to it leaves no change.
    QCOMPARE(grid.Document().IsModified(), grid.Image().CellValue(0) != 0);
  }

  void ClearingTheEditorChangesNothing() {
    test::MessageRecorder messages;
    ShownGrid shown;
    test::Arrange(shown.grid, [](MemoryImage& image) { image.SetByte(0, 0x5A); });
    shown.grid.SetOptions(shown.grid.Options() | goEditing | goAlwaysShowEditor);
    QLineEdit* editor = shown.grid.Editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString("5A"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), QString());
    QCOMPARE(shown.grid.Image().GetByte(0), 0x5A);
    QVERIFY(messages.shown.empty());
    QVERIFY(!shown.grid.Document().IsModified());
  }

  void EnterGoesOnToTheNextCellAndARefusedTextHoldsTheEditor() {
    test::MessageRecorder messages;
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDataCount(64);
    grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor);
    QTest::keyClicks(grid.Editor(), "AB");
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    QCOMPARE(grid.CurrentCell(), (GridCell{2, 1}));
    QCOMPARE(grid.Editor()->text(), QString("00"));
    QTest::keyClicks(grid.Editor(), "CD");
    for (int i = 0; i < 14; ++i) QTest::keyClick(grid.Editor(), Qt::Key_Return);
    QCOMPARE(grid.CurrentCell(), (GridCell{16, 1}));
    QTest::keyClick(grid.Editor(), Qt::Key_Return);  // wraps to the next row
    QCOMPARE(grid.CurrentCell(), (GridCell{1, 2}));
    QCOMPARE(grid.Image().GetByte(0), 0xAB);
    QCOMPARE(grid.Image().GetByte(1), 0xCD);
    // A refused text: the error comes again on leaving, and the editor stays on its cell.
    QTest::keyClicks(grid.Editor(), "X");
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QTest::keyClick(grid.Editor(), Qt::Key_Down);
    QCOMPARE(messages.shown.size(), std::size_t{2});
    QCOMPARE(grid.CurrentCell(), (GridCell{1, 2}));
    QTest::keyClick(grid.Editor(), Qt::Key_Escape);  // back to the cell's value
    QCOMPARE(grid.Editor()->text(), QString("00"));
    QTest::keyClick(grid.Editor(), Qt::Key_Down);
    QCOMPARE(grid.CurrentCell(), (GridCell{1, 3}));
  }

  void AnOpenEditorFollowsBytesChangedBehindIt() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor);
    QVERIFY(grid.Editor());
    grid.Editor()->clearFocus();  // the focus went to a button of the "Data edit" page
    test::PutByte(grid, 0, 0x3C);
    QCOMPARE(grid.Editor()->text(), QString("3C"));
  }

  // Bytes changed since the last load or save are drawn in their own colour, until saved or undone.
  void ChangedCellsShowInTheirColourUntilSavedOrUndone() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.MoveTo({5, 2});  // the selection, drawn in its own colours, away from the cells looked at
    auto tinted = [&](std::int64_t col) {
      const QImage painted = PaintedGrid(grid);
      const QRect cell = grid.CellRect(col, 1);
      const QColor want = grid.ChangedColor();
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
          if (painted.pixelColor(x, y) == want) return true;
      return false;
    };
    QVERIFY(!tinted(1));
    test::PutByte(grid, 0, 0x88);
    QVERIFY(tinted(1));
    QVERIFY(!tinted(2));
    grid.Document().Undo();
    QVERIFY(!tinted(1));
    grid.Document().Redo();
    QVERIFY(tinted(1));
    grid.Document().MarkSaved();
    QVERIFY(!tinted(1));
  }

  void WithoutEditingTypingChangesNothing() {
    ShownGrid shown;
    QTest::keyClicks(&shown.grid, "12");
    QVERIFY(!shown.grid.EditorMode());
    QCOMPARE(shown.grid.Image().GetByte(0), 0x00);
  }

  void MouseAndShiftKeysSelectARectangleOfDataCells() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, shown.CellCentre(2, 1));
    QTest::mouseMove(grid.viewport(), shown.CellCentre(3, 2));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, shown.CellCentre(3, 2));
    QCOMPARE(grid.Selection(), (GridRect{2, 1, 3, 2}));
    QCOMPARE(grid.CurrentCell(), (GridCell{3, 2}));
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(grid.Selection(), (GridRect{2, 1, 4, 2}));
    QTest::keyClick(&grid, Qt::Key_Left);
    QCOMPARE(grid.Selection(), (GridRect{3, 2, 3, 2}));
    // Header cells never become current.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, shown.CellCentre(1, 1).y()));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(shown.CellCentre(5, 1).x(), 3));
    QCOMPARE(grid.CurrentCell(), (GridCell{3, 2}));
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid.CurrentCell(), (GridCell{1, 1}));
    QTest::keyClick(&grid, Qt::Key_Up);
    QCOMPARE(grid.CurrentCell(), (GridCell{1, 1}));
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.CurrentCell(), (GridCell{16, 2}));
  }

  void DraggingPastTheBottomScrollsAndExtends() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDataCount(4096);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, shown.CellCentre(3, 2));
    const QPoint below(shown.CellCentre(5, 1).x(), grid.ClientHeight() + 40);
    QTest::mouseMove(grid.viewport(), below);
    const std::int64_t first_row = grid.Row();
    QTRY_VERIFY(grid.TopRow() > 3);
    QVERIFY(grid.Row() > first_row);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, below);
    const std::int64_t row = grid.Row();
    QTest::qWait(100);
    QCOMPARE(grid.Row(), row);  // stops with the button
    QCOMPARE(grid.Selection().top, 2);
    QCOMPARE(grid.Selection().left, 3);
    QCOMPARE(grid.Selection().right, 5);
  }

  void SelectedCellsArePaintedPureBlue() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetSelection({2, 1}, {4, 2});
    const QImage image = grid.viewport()->grab().toImage();
    const QRect selected = grid.CellRect(3, 1);
    QCOMPARE(image.pixelColor(selected.left() + 1, selected.bottom() - 1), QColor(0, 0, 255));
    const QRect current = grid.CellRect(4, 2);
    QCOMPARE(image.pixelColor(current.right() - 2, current.bottom() - 2), QColor(0, 0, 255));
    const QRect outside = grid.CellRect(6, 1);
    QCOMPARE(image.pixelColor(outside.left() + 1, outside.bottom() - 1), grid.Color());
  }

  void ColumnsAndRowsAreSizedByDraggingHeaderBorders() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    const int border = grid.CellRect(1, 0).right() + 1;
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, QPoint(border, 5));
    QTest::mouseMove(grid.viewport(), QPoint(border + 12, 5));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, QPoint(border + 12, 5));
    QCOMPARE(grid.ColWidth(1), 42);
    QCOMPARE(grid.ColWidth(2), 30);
    const int row_border = grid.CellRect(0, 1).bottom() + 1;
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, QPoint(5, row_border));
    QTest::mouseMove(grid.viewport(), QPoint(5, row_border + 5));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, QPoint(5, row_border + 5));
    QCOMPARE(grid.RowHeight(1), 20);
    QCOMPARE(grid.RowHeight(2), 15);
    grid.SetDefaultColWidth(25);  // resets every column, the address column too
    QCOMPARE(grid.ColWidth(0), 25);
    QCOMPARE(grid.ColWidth(1), 25);
  }

  void PiecesJoinToTheCellText() {
    for (const ViewCodec& codec : ViewCodecs())
      for (const DataSize size : {DataSize::dsByte, DataSize::dsWord})
        for (int value = 0; value <= (size == DataSize::dsByte ? 0xFF : 0xFFFF); ++value) {
          const TViewMode mode = codec.mode;
          const CellPieces pieces = SplitCellText(static_cast<std::uint16_t>(value), mode, size);
          std::string joined;
          for (int k = 0; k < pieces.count; ++k) {
            const CellPiece& piece = pieces.piece[static_cast<std::size_t>(k)];
            QVERIFY(piece.index < PieceTableSize(piece.table));
            joined += PieceText(piece.table, piece.index);
          }
          if (joined != FormatCell(static_cast<std::uint16_t>(value), mode, size))
            QFAIL(qPrintable(QString("value %1 mode %2").arg(value).arg(int(mode))));
        }
  }

  void DataCellsShowTheirTextsInTheirColoursCutAtTheCellEdges_data() {
    QTest::addColumn<TViewMode>("mode");
    QTest::addColumn<DataSize>("size");
    for (const auto& [name, mode] :
         {std::pair{"HEX", TViewMode::vmHEX}, std::pair{"BIN", TViewMode::vmBIN},
          std::pair{"DEC", TViewMode::vmDEC}, std::pair{"ASCII", TViewMode::vmASCII}}) {
      QTest::newRow(qPrintable(QString("8 %1").arg(name))) << mode << DataSize::dsByte;
      QTest::newRow(qPrintable(QString("16 %1").arg(name))) << mode << DataSize::dsWord;
    }
  }

  void DataCellsShowTheirTextsInTheirColoursCutAtTheCellEdges() {
    QFETCH(TViewMode, mode);
    QFETCH(DataSize, size);
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDataCount(64);  // two rows of 16-bit cells
    grid.SetDataSize(size);
    grid.SetViewMode(mode);
    grid.SetFontColor(QColor(120, 0, 0));
    test::Arrange(grid, [](MemoryImage& image) {
      for (std::int64_t i = 0; i < image.DataCount(); ++i)
        image.SetByte(i, static_cast<std::uint8_t>(0x20 + (i * 37) % 95));
    });
    grid.SetRowHeight(2, 9);  // a row lower than the font: texts are cut at the bottom too
    // Wide enough for the eight columns looked at, whose width follows the longest text of the view.
    grid.resize(grid.AddressColumnWidth() + 9 * grid.DataColumnWidth(1) + 40, 300);
    QApplication::processEvents();
    grid.SetSelection({3, 1}, {5, 2});
    QVERIFY(grid.hasFocus());
    const QImage painted = PaintedGrid(grid);
    for (std::int64_t row = 1; row <= 2; ++row)
      for (std::int64_t col = 1; col <= 8; ++col) {
        const QRect cell = grid.CellRect(col, row);
        const bool selected = col >= 3 && col <= 5;
        const bool current = col == 5 && row == 2;
        const QColor pen =
            selected && !current ? grid.palette().color(QPalette::HighlightedText) : grid.FontColor();
        const QImage expected = ExpectedCell(grid, cell.size(), grid.EditText({col, row}), pen,
                                             selected ? QColor(0, 0, 255) : grid.Color());
        // The outermost pixels carry the focus rectangle of the current cell.
        const QRect inner = QRect(QPoint(0, 0), cell.size()).adjusted(1, 1, -1, -1);
        // A 16-bit text is painted in two pieces; where they meet, edge pixels of a glyph may lose the
        // faint blend with their neighbour, and nothing more (a misplaced text differs in hundreds).
        const int allowed = size == DataSize::dsWord ? 20 : 0;
        const int differing =
            DifferingPixels(painted.copy(inner.translated(cell.topLeft())), expected.copy(inner));

        QVERIFY2(differing <= allowed, qPrintable(QString("cell %1,%2 (%3): %4 pixels differ")
                                                      .arg(col)
                                                      .arg(row)
                                                      .arg(grid.EditText({col, row}))
                                                      .arg(differing)));
      }
  }

  // However narrow its stored width, a data column is as wide as the widest text of its view mode and
  // cell size needs, margins included: no value is ever cut.
  void NoCellTextIsEverCut() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDefaultColWidth(5);
    const QFontMetricsF metrics(grid.font());
    for (TViewMode mode : {TViewMode::vmHEX, TViewMode::vmBIN, TViewMode::vmDEC, TViewMode::vmASCII})
      for (DataSize size : {DataSize::dsByte, DataSize::dsWord}) {
        grid.SetDataSize(size);
        grid.SetViewMode(mode);
        const int width = grid.CellRect(1, 1).width();
        for (int value = 0; value <= 0xFFFF; value += 0x0101) {
          const int byte = value & 0xFF;
          if (mode == TViewMode::vmASCII && (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)))
            continue;  // no glyph
          const QString text = QString::fromLatin1(FormatCell(static_cast<std::uint16_t>(value), mode, size));
          QVERIFY2(2 + metrics.horizontalAdvance(text) + 1 <= width,
                   qPrintable(QString("%1 in a column %2 px wide").arg(text).arg(width)));
        }
        QCOMPARE(grid.CellRect(2, 1).left(), grid.CellRect(1, 1).right() + 1);
      }
  }

  // A device sizes the image in one change of the document (cells, count and size together), and an undo
  // brings the old shape back the same way: the columns follow both.
  void ColumnsFollowACellSizeChangedWithTheShape() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDefaultColWidth(5);
    const QFontMetricsF metrics(grid.font());
    const auto fits = [&](const QString& text) {
      return 2 + metrics.horizontalAdvance(text) + 1 <= grid.CellRect(1, 1).width();
    };
    shown.document.Change([](MemoryImage& image) {
      image.SetDataSize(DataSize::dsWord);
      image.SetDataCount(8192);
    });
    QVERIFY(fits("ACAD"));
    shown.document.Undo();
    QCOMPARE(grid.GetDataSize(), DataSize::dsByte);
    QVERIFY(fits("AC"));
    QVERIFY(!fits("ACAD"));  // the columns narrow again, or the test above could not fail
  }

  void AddressLabelsAreNeverCut_data() {
    QTest::addColumn<std::int32_t>("bytes");
    QTest::addColumn<std::uint32_t>("begin");
    QTest::addColumn<QString>("last_label");
    QTest::newRow("16 MiB") << std::int32_t{16 << 20} << 0u << "FFFFF0";
    QTest::newRow("7 digits") << std::int32_t{256} << 0x1000000u << "10000F0";
    QTest::newRow("8 digits") << std::int32_t{256} << 0xFFFFFF00u << "FFFFFFF0";
  }

  void AddressLabelsAreNeverCut() {
    QFETCH(std::int32_t, bytes);
    QFETCH(std::uint32_t, begin);
    QFETCH(QString, last_label);
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDataCount(bytes);
    grid.SetBegAddr(begin);
    grid.MoveTo({1, grid.RowCount() - 1});
    QCOMPARE(grid.FixColWidth(), 30);  // the stored width is kept; only the painted one grows
    const QFontMetrics metrics(grid.font());
    QVERIFY(grid.AddressColumnWidth() >= 2 + metrics.horizontalAdvance(last_label));
    // The label is painted in full: its ink reaches as far as its last digit needs.
    const QImage painted = PaintedGrid(grid);
    const QRect label = grid.CellRect(0, grid.RowCount() - 1);
    QCOMPARE(label.width(), grid.AddressColumnWidth());
    const int ink = RightmostInk(painted, label.adjusted(0, 0, -1, -1), grid.FixedColor());
    QVERIFY2(ink >= 2 + metrics.horizontalAdvance(last_label.chopped(1)),
             qPrintable(QString("ink ends at %1").arg(ink)));
    // The data cells start where the address column ends, for painting and for the mouse alike.
    QCOMPARE(grid.CellRect(1, 1).left(), grid.AddressColumnWidth());
    const GridCell before = grid.CurrentCell();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(grid.AddressColumnWidth() - 2, label.center().y()));
    QCOMPARE(grid.CurrentCell(), before);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(grid.AddressColumnWidth() + 2, label.center().y()));
    QCOMPARE(grid.CurrentCell(), (GridCell{1, grid.RowCount() - 1}));
    // A stored width above what the labels need is painted as it stands.
    grid.SetFixColWidth(grid.AddressColumnWidth() + 25);
    QCOMPARE(grid.AddressColumnWidth(), grid.FixColWidth());
  }

  void TheLastRowOfTheLargestImageIsReachable() {
    ShownGrid shown;
    THexGrid& grid = shown.grid;
    grid.SetDataCount(MemoryImage::kMaxDataCount);
    QCOMPARE(grid.RowCount(), 1 + (MemoryImage::kMaxDataCount + 15) / 16);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    const std::int64_t last = grid.RowCount() - 1;
    QVERIFY(grid.CellRect(1, last).bottom() < grid.ClientHeight());
    grid.MoveTo({13, last});  // the last data cell
    QVERIFY(grid.TopRow() > last - 30);
    grid.MoveTo({1, 1});
    QCOMPARE(grid.TopRow(), 1);
    QVERIFY(grid.verticalScrollBar()->hasTracking());
  }
};

QTEST_MAIN(HexGridTest)
#include "hex_grid_test.moc"
