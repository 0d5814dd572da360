// The "Data edit" page through its controls: the eight operations on "All", "Selection" and "Range",
// the range fields' warnings, "Update grid range" and the CRC group.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "ui/combo_dig_edit.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace zembrix;

Q_DECLARE_METATYPE(zembrix::DataSize)

namespace {

using ByteMap = QMap<int, int>;  // byte index -> expected value; every other byte keeps the start value

struct ShownWindow {
  test::ScratchConfig config;
  test::MessageRecorder messages;
  TfrmMain window;
  ShownWindow() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
  }
  THexGrid& Grid() { return *window.CodeGrid; }
  void Fill(std::uint8_t value) {
    test::Arrange(Grid(), [&](MemoryImage& image) {
      image.SetStore(std::vector<std::uint8_t>(image.Store().size(), value));
    });
  }
  QPushButton* Button(const QString& caption) {
    for (QPushButton* button : window.EditButtons)
      if (button->text() == caption) return button;
    return nullptr;
  }
  // Types into a field and leaves it, as the user does.
  void Type(TComboDigEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    window.CodeGrid->setFocus();
  }
};

}  // namespace

class EditPageTest : public QObject {
  Q_OBJECT

 private slots:
  void OperationsOnEachApplyToChoice_data() {
    QTest::addColumn<DataSize>("size");
    QTest::addColumn<int>("apply");  // 0 All, 1 Selection, 2 Range
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("constant");
    QTest::addColumn<int>("start");      // every byte's value before
    QTest::addColumn<ByteMap>("first");  // bytes set before the click
    QTest::addColumn<ByteMap>("expected");
    const auto b = DataSize::dsByte;
    const auto w = DataSize::dsWord;
    ByteMap all_ff;
    for (int i = 0; i < 256; ++i) all_ff[i] = 0xFF;
    QTest::newRow("8 Fill high byte ignored, All") << b << 0 << "Fill"
                                                   << "1FF" << 0 << ByteMap{} << all_ff;
    QTest::newRow("16 Xor All touches 128 cells") << w << 0 << "Xor"
                                                  << "FFFF" << 0 << ByteMap{} << all_ff;
    QTest::newRow("8 Add wraps, Selection") << b << 1 << "Add"
                                            << "1FF" << 0 << ByteMap{{0, 1}} << ByteMap{{0, 0}};
    QTest::newRow("16 Mul FFFF") << w << 1 << "Mul"
                                 << "FFFF" << 0xFF << ByteMap{} << ByteMap{{0, 0x00}, {1, 0x01}};
    QTest::newRow("16 Add FFFF") << w << 1 << "Add"
                                 << "FFFF" << 0xFF << ByteMap{} << ByteMap{{0, 0xFF}, {1, 0xFE}};
    QTest::newRow("16 Sub 1 from 0") << w << 1 << "Sub"
                                     << "1" << 0 << ByteMap{} << ByteMap{{0, 0xFF}, {1, 0xFF}};
    QTest::newRow("16 Div 100") << w << 1 << "Div"
                                << "100" << 0 << ByteMap{{0, 0x12}, {1, 0x34}}
                                << ByteMap{{0, 0x00}, {1, 0x12}};
    QTest::newRow("16 Div 0 nothing")
        << w << 1 << "Div"
        << "0" << 0 << ByteMap{{0, 0x12}, {1, 0x34}} << ByteMap{{0, 0x12}, {1, 0x34}};
    QTest::newRow("8 Div 100 nothing") << b << 1 << "Div"
                                       << "100" << 0x40 << ByteMap{} << ByteMap{};
    QTest::newRow("8 And") << b << 1 << "And"
                           << "0F" << 0x5A << ByteMap{} << ByteMap{{0, 0x0A}};
    QTest::newRow("8 Or") << b << 1 << "Or"
                          << "81" << 0x18 << ByteMap{} << ByteMap{{0, 0x99}};
    QTest::newRow("16 Range 4..5 bytes 8 to 11")
        << w << 2 << "Fill"
        << "ABCD" << 0 << ByteMap{} << ByteMap{{8, 0xAB}, {9, 0xCD}, {10, 0xAB}, {11, 0xCD}};
    QTest::newRow("8 Selection rectangle")
        << b << 3 << "Fill"
        << "77" << 0 << ByteMap{} << ByteMap{{1, 0x77}, {2, 0x77}, {17, 0x77}, {18, 0x77}};
  }

  void OperationsOnEachApplyToChoice() {
    QFETCH(DataSize, size);
    QFETCH(int, apply);
    QFETCH(QString, button);
    QFETCH(QString, constant);
    QFETCH(int, start);
    QFETCH(ByteMap, first);
    QFETCH(ByteMap, expected);
    ShownWindow s;
    s.window.CodeGrid->SetDataSize(size);
    s.Fill(static_cast<std::uint8_t>(start));
    for (auto it = first.begin(); it != first.end(); ++it)
      test::PutByte(s.Grid(), it.key(), static_cast<std::uint8_t>(it.value()));
    s.Type(s.window.edConstant, constant);
    if (apply == 0) s.window.rgRangeAll->click();
    if (apply == 1) s.Grid().MoveTo({1, 1});
    if (apply == 2) {
      s.window.rgRangeRange->click();
      s.Type(s.window.edBegin, "4");
      s.Type(s.window.edEnd, "5");
    }
    if (apply == 3) s.Grid().SetSelection({2, 1}, {3, 2});
    QVERIFY(s.Button(button));
    s.Button(button)->click();
    QVERIFY(s.messages.shown.empty());
    for (int i = 0; i < 256; ++i)
      QCOMPARE(int(s.Grid().Image().GetByte(i)), expected.value(i, first.value(i, start)));
    // Unsaved after any change that took effect, even one that brought a byte back to its start.
    bool changed = !first.isEmpty();
    for (int i = 0; i < 256; ++i) changed |= s.Grid().Image().GetByte(i) != start;
    QCOMPARE(s.Grid().Document().IsModified(), changed);
  }

  void RangesAreCellAddressesFromBegAddr() {
    ShownWindow s;
    s.Fill(0);
    s.Grid().SetBegAddr(0x100);
    s.window.ShowGridRange();
    QCOMPARE(s.window.edBegin->text(), QString("100"));
    QCOMPARE(s.window.edEnd->text(), QString("1FF"));
    QCOMPARE(s.window.edCount->text(), QString("100"));
    s.window.rgRangeRange->click();
    s.Type(s.window.edBegin, "101");
    s.Type(s.window.edEnd, "102");
    s.Type(s.window.edConstant, "5A");
    s.Button("Fill")->click();
    QCOMPARE(s.Grid().Image().GetByte(0), 0);
    QCOMPARE(s.Grid().Image().GetByte(1), 0x5A);
    QCOMPARE(s.Grid().Image().GetByte(2), 0x5A);
    QCOMPARE(s.Grid().Image().GetByte(3), 0);
    // "Update grid range" sizes the image to the range and makes Begin its first address.
    s.window.sbUpdateGridRange->click();
    QCOMPARE(s.Grid().DataCount(), 2);
    QCOMPARE(s.Grid().BegAddr(), 0x101u);
    QVERIFY(s.messages.shown.empty());
  }

  void ConstantAboveFFFFIsRefused() {
    ShownWindow s;
    s.Fill(0);
    s.window.edConstant->setText("10000");  // only pasted text can hold it
    s.Button("Fill")->click();
    QCOMPARE(s.messages.LastText(), QString("Range check error"));
    QCOMPARE(s.Grid().Image().GetByte(0), 0);
    QVERIFY(!s.Grid().Document().IsModified());
  }

  void RangeFieldsWarnOnLeaving() {
    ShownWindow s;
    s.Type(s.window.edEnd, "F");
    QCOMPARE(s.window.edCount->text(), QString("10"));
    s.Type(s.window.edBegin, "10");
    QCOMPARE(s.messages.Texts(), QStringList{"Value Begin > End !"});
    QCOMPARE(s.messages.shown.back().icon, QMessageBox::Critical);
    QCOMPARE(QApplication::focusWidget(), s.window.edBegin);
    QCOMPARE(s.window.edBegin->text(), QString("10"));  // kept as typed
    s.messages.Clear();
    s.Type(s.window.edBegin, "2");
    QCOMPARE(s.window.edCount->text(), QString("E"));
    s.Type(s.window.edCount, "0");
    QCOMPARE(s.messages.Texts(), QStringList{"Value out of range!"});
    s.messages.Clear();
    s.Type(s.window.edCount, "4");
    QCOMPARE(s.window.edEnd->text(), QString("5"));
    s.Type(s.window.edEnd, "FFFFFF");
    s.Type(s.window.edBegin, "FFFFFF");
    QVERIFY(s.messages.shown.empty());
    s.Type(s.window.edCount, "2");
    QCOMPARE(s.messages.Texts(), QStringList{"Value out of range!"});
    // Enter checks the field too.
    s.messages.Clear();
    s.window.edCount->setFocus();
    QTest::keyClick(s.window.edCount, Qt::Key_Return);
    QCOMPARE(s.messages.Texts(), QStringList{"Value out of range!"});
  }

  void UpdateGridRangeSizesTheImage() {
    ShownWindow s;
    s.window.Size16->trigger();
    s.window.ShowGridRange();
    QCOMPARE(s.window.edEnd->text(), QString("7F"));
    s.window.sbUpdateGridRange->click();
    QCOMPARE(s.Grid().DataCount(), 256);
    s.Type(s.window.edEnd, "3F");
    s.window.sbUpdateGridRange->click();
    QCOMPARE(s.Grid().DataCount(), 128);
    QCOMPARE(s.window.StatusPanel0->text(), QString("Size: 128 bytes"));
    QCOMPARE(s.Grid().RowCount(), 1 + 4);
    // End below Begin is refused like the fields refuse it, the image unchanged.
    s.window.edBegin->SetValue(0x20);
    s.window.edEnd->SetValue(0x10);
    s.messages.Clear();
    s.window.sbUpdateGridRange->click();
    QCOMPARE(s.messages.Texts(), QStringList{"Value Begin > End !"});
    QCOMPARE(s.Grid().DataCount(), 128);
    QCOMPARE(s.Grid().BegAddr(), 0u);
  }

  void CalculateShowsTheChosenModel() {
    ShownWindow s;
    s.Grid().SetDataCount(9);
    for (int i = 0; i < 9; ++i) test::PutByte(s.Grid(), i, static_cast<std::uint8_t>('1' + i));
    s.window.rgRangeAll->click();
    s.window.edCRC->setText("unchanged");
    s.window.sbCalculateCRC->click();  // no type chosen
    QCOMPARE(s.window.edCRC->text(), QString("unchanged"));
    const std::pair<QString, QString> checks[] = {{"CRC-16 standart", "FEE8"},
                                                  {"LHA", "C7ED"},
                                                  {"CRC-16/CITT", "29B1"},
                                                  {"XMODEM", "0C73"},
                                                  {"ARC", "BB3D"},
                                                  {"CRC-32", "CBF43926"},
                                                  {"CRC-32 reverse", "E07E661E"}};
    for (const auto& [model, value] : checks) {
      s.window.cbCRC->setCurrentText(model);
      s.window.sbCalculateCRC->click();
      QCOMPARE(s.window.edCRC->text(), value);
    }
    // Nothing fed: a range with End below Begin.
    s.window.rgRangeRange->click();
    s.window.edBegin->SetValue(5);
    s.window.edEnd->SetValue(4);
    s.window.cbCRC->setCurrentText("LHA");
    s.window.sbCalculateCRC->click();
    QCOMPARE(s.window.edCRC->text(), QString("FFFF"));
    s.window.cbCRC->setCurrentText("CRC-32");
    s.window.sbCalculateCRC->click();
    QCOMPARE(s.window.edCRC->text(), QString("00000000"));
    // A 16-bit selection feeds high byte then low byte: cell 3132 gives the CRC of "12".
    s.window.rgRangeSelection->click();
    s.Grid().SetDataSize(DataSize::dsWord);
    s.Grid().MoveTo({1, 1});
    s.window.cbCRC->setCurrentText("CRC-16 standart");
    s.window.sbCalculateCRC->click();
    const QString selection_crc = s.window.edCRC->text();
    s.Grid().SetDataSize(DataSize::dsByte);
    s.Grid().SetDataCount(2);
    s.window.rgRangeAll->click();
    s.window.sbCalculateCRC->click();
    QCOMPARE(selection_crc, s.window.edCRC->text());
  }
};

QTEST_MAIN(EditPageTest)
#include "edit_page_test.moc"
