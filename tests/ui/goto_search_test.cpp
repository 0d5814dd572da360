// Go to and search through their modeless dialogs: created once and kept, acting on the active grid,
// with "Address out of range" (and the image's addresses) and "Value not found!"; the search dialog also
// finds byte sequences and texts.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "ui/combo_dig_edit.h"
#include "ui/goto_search_dialogs.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace zembrix;

namespace {

struct ShownWindow {
  test::ScratchConfig config;
  test::MessageRecorder messages;
  TfrmMain window;
  ShownWindow() { window.show(); }
  THexGrid& Grid() { return *window.ActiveGrid(); }
  void GoTo(const QString& address) {
    window.GotoAddr->trigger();
    window.GoToForm()->edGotoAddr->setText(address);
    window.GoToForm()->bbGoto->click();
  }
  void Find(const QString& value, bool next) {
    window.Search->trigger();
    window.SearchForm()->edValue->setText(value);
    (next ? window.SearchForm()->bbFindNext : window.SearchForm()->bbFind)->click();
  }
};

}  // namespace

class GotoSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void DialogsAreModelessOnTopAndKept() {
    ShownWindow s;
    s.window.GotoAddr->trigger();
    TfrmGoTo* go_to = s.window.GoToForm();
    QVERIFY(go_to && go_to->isVisible() && !go_to->isModal());
    QVERIFY(go_to->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(go_to->windowTitle(), QString("Go to"));
    go_to->edGotoAddr->setText("1F");
    go_to->bbClose->click();
    QVERIFY(!go_to->isVisible());
    s.window.GotoAddr->trigger();
    QCOMPARE(s.window.GoToForm(), go_to);
    QCOMPARE(go_to->edGotoAddr->text(), QString("1F"));  // a hidden dialog keeps its value
    s.window.Search->trigger();
    QCOMPARE(s.window.SearchForm()->windowTitle(), QString("Search"));
    QCOMPARE(s.window.SearchForm()->edValue->MaxValue(), 2147483647);
  }

  void GoToMovesWithinTheImageOrRefuses() {
    ShownWindow s;
    s.Grid().SetBegAddr(0x100);
    s.GoTo("100");
    QCOMPARE(s.Grid().CurrentCell(), (GridCell{1, 1}));
    s.GoTo("1FF");
    QCOMPARE(s.Grid().CurrentCell(), (GridCell{16, 16}));
    QVERIFY(s.messages.shown.empty());
    for (const char* outside : {"200", "FF"}) {
      s.messages.Clear();
      s.GoTo(outside);
      QCOMPARE(s.messages.Texts(),
               QStringList{QString::fromUtf8("Address out of range\nThe addresses of this image are "
                                             "0x0100\u20130x01FF.")});
      QCOMPARE(s.messages.shown[0].icon, QMessageBox::Warning);
      QCOMPARE(s.messages.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
      QCOMPARE(s.Grid().CurrentCell(), (GridCell{16, 16}));
    }
    s.Grid().SetBegAddr(0);
    s.Grid().SetDataSize(DataSize::dsWord);
    s.GoTo("7F");
    QCOMPARE(s.Grid().CurrentCell(), (GridCell{16, 8}));
    s.messages.Clear();
    s.GoTo("80");
    QCOMPARE(s.messages.Texts(),
             QStringList{QString::fromUtf8("Address out of range\nThe addresses of this image are "
                                           "0x0000\u20130x007F.")});
  }

  void FindAndFindNextRunForwardOnly() {
    ShownWindow s;
    s.Grid().SetDataCount(4);
    const std::uint8_t bytes[] = {0x01, 0x02, 0x01, 0x02};
    test::Arrange(s.Grid(), [&](MemoryImage& image) { image.Store().CopyIn(0, bytes, sizeof bytes); });
    s.Find("1", false);
    QCOMPARE(s.Grid().CurrentCellNumber(), 0);
    s.Find("1", true);
    QCOMPARE(s.Grid().CurrentCellNumber(), 2);
    s.Find("1", true);
    QCOMPARE(s.messages.Texts(), QStringList{"Value not found!"});
    QCOMPARE(s.Grid().CurrentCellNumber(), 2);
    s.Find("2", true);
    QCOMPARE(s.Grid().CurrentCellNumber(), 3);
    s.Grid().MoveTo({1, 1});
    s.Find("1", true);  // starts at the second cell
    QCOMPARE(s.Grid().CurrentCellNumber(), 2);
    test::PutByte(s.Grid(), 3, 0xFF);
    s.messages.Clear();
    s.Find("1FF", false);  // a value wider than the cell is refused, never cut to its low byte
    QCOMPARE(s.messages.Texts(), QStringList{QString::fromUtf8(
                                     "The value 0x1FF does not fit a cell of 8 bits.\nAllowed values are "
                                     "0x00\u20130xFF.")});
    QCOMPARE(s.Grid().CurrentCellNumber(), 2);
  }

  void SixteenBitSearchComparesWholeCells() {
    ShownWindow s;
    s.Grid().SetDataCount(4);
    s.Grid().SetDataSize(DataSize::dsWord);
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    test::Arrange(s.Grid(), [&](MemoryImage& image) { image.Store().CopyIn(0, bytes, sizeof bytes); });
    s.Find("3456", false);
    QCOMPARE(s.messages.Texts(), QStringList{"Value not found!"});
    s.Find("5678", false);
    QCOMPARE(s.Grid().CurrentCell(), (GridCell{2, 1}));
  }

  void ByteSequenceAndTextTypedIntoTheDialog() {
    ShownWindow s;
    s.Grid().SetDataCount(0x40);
    const char text[] = "xx\x12\x34\x56 Hello, hello";
    test::Arrange(s.Grid(), [&](MemoryImage& image) {
      image.Store().CopyIn(14, reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1);  // rows 1 and 2
    });
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QTest::keyClick(&s.Grid(), Qt::Key_F, Qt::ControlModifier);
    TfrmSearch* form = s.window.SearchForm();
    QVERIFY(form && form->isVisible());
    // The kind is chosen with the keyboard: Tab from the number field to its box, then an arrow key; the
    // pattern field then takes the typing.
    QCOMPARE(form->focusWidget(), form->edValue);
    QTest::keyClick(form->edValue, Qt::Key_Tab);
    QCOMPARE(form->focusWidget(), form->cbSearchKind);
    QTest::keyClick(form->cbSearchKind, Qt::Key_Down);
    QCOMPARE(form->cbSearchKind->currentText(), QString("Bytes"));
    QVERIFY(!form->edValue->isEnabled() && form->edSequence->isEnabled() && !form->chIgnoreCase->isEnabled());
    QTest::keyClick(form->cbSearchKind, Qt::Key_Tab);
    QCOMPARE(form->focusWidget(), form->edSequence);
    QTest::keyClicks(form->edSequence, "12 34 56");
    QTest::keyClick(form->edSequence, Qt::Key_Return);
    QVERIFY(s.messages.shown.empty());
    // 16 columns: the three bytes at 0x10..0x12 are cells 1..3 of row 2, the first of them current.
    QCOMPARE(s.Grid().CurrentCellNumber(), 0x10);
    QCOMPARE(s.Grid().Selection(), (GridRect{1, 2, 3, 2}));
    form->bbFindNext->click();
    QCOMPARE(s.messages.Texts(), QStringList{"Byte sequence not found!"});
    QCOMPARE(s.Grid().CurrentCellNumber(), 0x10);

    s.messages.Clear();
    form->edSequence->selectAll();
    QTest::keyClicks(form->edSequence, "12 3G");
    QTest::keyClick(form->edSequence, Qt::Key_Return);
    QCOMPARE(s.messages.Texts(), QStringList{"'3G' is not a byte.\nWrite the bytes as hexadecimal pairs, for "
                                             "example 12 34 56."});

    QTest::keyClick(form->cbSearchKind, Qt::Key_Down);
    QCOMPARE(form->cbSearchKind->currentText(), QString("Text"));
    form->edSequence->selectAll();
    QTest::keyClicks(form->edSequence, "hello");
    QTest::keyClick(form->edSequence, Qt::Key_Return);
    QCOMPARE(s.Grid().CurrentCellNumber(), 0x1B);  // the lower-case one, past "Hello"
    QCOMPARE(s.Grid().Selection(), (GridRect{12, 2, 16, 2}));
    form->chIgnoreCase->click();
    form->bbFind->click();
    QCOMPARE(s.Grid().CurrentCellNumber(), 0x14);
    // With the dialog closed, the window's Find next key goes on with the same text.
    form->bbClose->click();
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QTest::keyClick(&s.Grid(), Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(s.Grid().CurrentCellNumber(), 0x1B);
    QCOMPARE(s.Grid().Selection(), (GridRect{12, 2, 16, 2}));
    s.window.Search->trigger();

    // Back to values: the number field takes the input again, with what it held before.
    s.messages.Clear();
    QTest::keyClick(form->cbSearchKind, Qt::Key_Up);
    QTest::keyClick(form->cbSearchKind, Qt::Key_Up);
    QVERIFY(form->edValue->isEnabled() && !form->edSequence->isEnabled());
    form->edValue->selectAll();
    QTest::keyClicks(form->edValue, "56");
    QTest::keyClick(form->edValue, Qt::Key_Return);
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.Grid().CurrentCellNumber(), 0x12);
    QCOMPARE(s.Grid().Selection(), (GridRect{3, 2, 3, 2}));
  }

  void EnterInTheFieldPressesTheDialogsButton() {
    ShownWindow s;
    s.window.GotoAddr->trigger();
    TComboDigEdit* field = s.window.GoToForm()->edGotoAddr;
    field->setText("25");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(s.Grid().CurrentCell(), (GridCell{6, 3}));
    QVERIFY(s.window.GoToForm()->isVisible());
  }

  void DialogsActOnTheGridActiveWhenPressed() {
    ShownWindow s;
    s.window.GotoAddr->trigger();  // created while "Data" is shown
    s.window.EEPROMGrid->SetDataCount(0x40);
    s.window.SetEepromTab(true, "EEPROM memory");
    s.window.PageControl1->setCurrentIndex(1);
    s.GoTo("3F");
    QCOMPARE(s.window.EEPROMGrid->CurrentCell(), (GridCell{16, 4}));
    QCOMPARE(s.window.CodeGrid->CurrentCell(), (GridCell{1, 1}));
    s.window.GoToForm()->edGotoAddr->setText("ZZ");
    s.window.GoToForm()->bbGoto->click();
    QCOMPARE(s.messages.LastText(), QString("'$ZZ' is not a valid integer value"));
  }
};

QTEST_MAIN(GotoSearchTest)
#include "goto_search_test.moc"
