// A user's journeys through the editor with the real controls: the real (non-native) open dialog answered
// by typing, by a double click and by choosing its entry; undo and redo of each kind of change from the
// keyboard and the "Edit" menu; the modified mark in the caption; the recent files that are gone.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

#include "ui/combo_dig_edit.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace zembrix;

namespace {

const QByteArray kHexFile = ":0400000012345678E8\r\n:00000001FF\r\n";

using test::TypeIntoDialog;
using test::WhenFileDialogOpens;

struct ShownWindow {
  test::ScratchConfig config;
  test::MessageRecorder messages;
  QTemporaryDir files;
  TfrmMain window;
  ShownWindow() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
    window.CodeGrid->setFocus();
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write test file");
    file.write(bytes);
    return file.fileName();
  }
  THexGrid& Grid() { return *window.CodeGrid; }
  const MemoryImage& Image() { return window.CodeGrid->Image(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Back from a dialog, the window is active again (the offscreen platform does not always say so).
    if (QApplication::activeModalWidget() == nullptr && QApplication::activeWindow() != &window)
      QApplication::setActiveWindow(&window);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                    static_cast<Qt::Key>(key), modifiers);
  }
  QPushButton* Button(const QString& caption) {
    for (QPushButton* button : window.EditButtons)
      if (button->text() == caption) return button;
    return nullptr;
  }
};

}  // namespace

class EditorJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  // F3, a typed path and Enter: the entry follows the typed name's extension, and either entry loads.
  void F3OpensTheTypedFileInTheFormatItsNameShows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("first");
    QTest::newRow("hex") << "fw.hex" << kHexFile << "HEX file  (*.hex)" << 0x12;
    QTest::newRow("bin") << "fw.bin" << QByteArray("\xA5\x5A", 2) << "Binari file (*.bin)" << 0xA5;
    QTest::newRow("other: first entry, binary") << "fw.dat" << kHexFile << "Binari file (*.bin)" << int(':');
  }
  void F3OpensTheTypedFileInTheFormatItsNameShows() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, entry);
    QFETCH(int, first);
    ShownWindow s;
    const QString path = s.Write(name, content);
    QString shown_entry;
    WhenFileDialogOpens([&](QFileDialog* dialog) {
      QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
      TypeIntoDialog(dialog, path);
      shown_entry = dialog->selectedNameFilter();
    });
    s.Key(Qt::Key_F3);
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(shown_entry.startsWith(entry.left(8)), true);
    QCOMPARE(int(s.Image().GetByte(0)), first);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + path);
  }

  // The user's own choice of entry decides, and Ctrl+O opens the same dialog; a double click opens too.
  void TheChosenEntryDecidesAndADoubleClickOpens() {
    ShownWindow s;
    const QString path = s.Write("fw.txt", kHexFile);
    WhenFileDialogOpens([&](QFileDialog* dialog) {
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      QVERIFY(types != nullptr);
      types->setFocus();
      QTest::keyClick(types, Qt::Key_Down);  // "HEX file"
      TypeIntoDialog(dialog, path);
    });
    s.Key(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.Image().GetByte(3), 0x78);

    const QString other = s.Write("other.hex", ":0100000042BD\r\n:00000001FF\r\n");
    WhenFileDialogOpens([&](QFileDialog* dialog) {
      dialog->setDirectory(s.files.path());
      auto* list = dialog->findChild<QListView*>("listView");
      QVERIFY(list != nullptr);
      auto* model = qobject_cast<QFileSystemModel*>(list->model());
      QVERIFY(model != nullptr);
      QModelIndex index;
      QTRY_VERIFY((index = model->index(other)).isValid() && list->visualRect(index).isValid());
      const QPoint at = list->visualRect(index).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    s.window.OpenFile->trigger();
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.Image().GetByte(0), 0x42);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + other);
  }

  // Every kind of change is undone with Ctrl+Z and redone with Ctrl+Shift+Z; undoing back to the loaded
  // state clears the star of the caption.
  void EachKindOfChangeUndoesFromTheKeyboard() {
    ShownWindow s;
    const QString path = s.Write("fw.hex", kHexFile);
    WhenFileDialogOpens([&](QFileDialog* dialog) { TypeIntoDialog(dialog, path); });
    s.Key(Qt::Key_F3);
    QCOMPARE(s.Image().DataCount(), 256);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + path);
    QVERIFY(s.window.Undo->isEnabled());  // the load itself
    s.Grid().setFocus();

    // Typing into a cell in Edit mode.
    s.Key(Qt::Key_F4);
    QVERIFY(s.Grid().EditorMode());
    QTest::keyClicks(s.Grid().Editor(), "AB");
    QCOMPARE(s.Image().GetByte(0), 0xAB);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + path + " *");
    s.Key(Qt::Key_Z, Qt::ControlModifier);  // from inside the editor
    QCOMPARE(s.Image().GetByte(0), 0x12);
    QCOMPARE(s.Grid().Editor()->text(), QString("12"));  // the editor follows the undo
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + path);
    s.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(s.Image().GetByte(0), 0xAB);
    s.Key(Qt::Key_F4);
    s.Grid().setFocus();

    // An operation of the "Data edit" page over all of the image.
    s.window.rgRangeAll->click();
    s.window.edConstant->SetValue(0x11);
    s.Button("Fill")->click();
    QCOMPARE(s.Image().GetByte(200), 0x11);
    s.window.Undo->trigger();
    QCOMPARE(s.Image().GetByte(200), 0xFF);
    QCOMPARE(s.Image().GetByte(0), 0xAB);

    // "Update grid range" and its undo, which gives back the bytes cut off.
    s.window.edEnd->SetValue(0x1F);
    s.window.sbUpdateGridRange->click();
    QCOMPARE(s.Image().DataCount(), 32);
    QCOMPARE(s.window.StatusPanel0->text(), QString("Size: 32 bytes"));
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.Image().DataCount(), 256);
    QCOMPARE(s.window.StatusPanel0->text(), QString("Size: 256 bytes"));
    QCOMPARE(s.window.edEnd->text(), QString("FF"));

    // Back past the typing to the loaded file: clean again; then the load itself.
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.Image().GetByte(0), 0x12);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + path);
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.Image().GetByte(0), 0xFF);
    QVERIFY(s.window.windowTitle().endsWith(" *"));
    QVERIFY(!s.window.Undo->isEnabled());
    QVERIFY(s.messages.shown.empty());
  }

  // Ctrl+S saves to the image's own file without a dialog; New gives an erased image.
  void SaveGoesToTheImagesFileAndNewErases() {
    ShownWindow s;
    const QString path = s.Write("fw.bin", QByteArray("\x01\x02\x03", 3));
    WhenFileDialogOpens([&](QFileDialog* dialog) { TypeIntoDialog(dialog, path); });
    s.Key(Qt::Key_F3);
    QCOMPARE(s.Image().GetByte(2), 0x03);
    test::PutByte(s.Grid(), 1, 0x7E);
    s.Key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(s.messages.shown.empty());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith(QByteArray("\x01\x7E\x03\xFF", 4)));
    QVERIFY(!s.Grid().Document().IsModified());
    s.Key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(s.Image().GetByte(1), 0xFF);
    QCOMPARE(s.window.windowTitle(), QString("Zembrix: New"));
  }

  // A file dropped on a grid opens into that grid, in the format its first bytes show; a binary file
  // longer than the image asks before the image grows; a HEX file that grows it says so.
  void DroppedFilesOpenAndGrowingIsAskedOrTold() {
    ShownWindow s;
    s.window.SetEepromTab(true, "EEPROM memory");
    const QString hex = s.Write("dropped.img", ":0101000042BC\r\n:00000001FF\r\n");  // data at 0x100
    auto drop = [&](const QString& path, QWidget* onto) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(path)});
      const QPoint at = onto->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&s.window, &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent dropped(QPointF(onto->mapTo(&s.window, at)), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
      QApplication::sendEvent(&s.window, &dropped);
    };
    s.window.PageControl1->setCurrentIndex(1);
    drop(hex, s.window.EEPROMGrid);
    QCOMPARE(s.window.EEPROMGrid->Image().GetByte(0x100), 0x42);
    QCOMPARE(s.window.EEPROMGrid->Image().DataCount(), 0x101);
    QVERIFY(s.window.statusBar()->currentMessage().contains("257"));
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0xFF);

    s.window.PageControl1->setCurrentIndex(0);
    const QString big = s.Write("big.bin", QByteArray(300, '\x11'));
    s.messages.answers = {QMessageBox::No};  // keep the size: the first 256 bytes
    drop(big, s.window.CodeGrid);
    QCOMPARE(s.messages.shown.size(), std::size_t{1});
    QVERIFY(s.messages.LastText().contains("300"));
    QCOMPARE(s.Image().DataCount(), 256);
    QCOMPARE(s.Image().GetByte(255), 0x11);
    s.messages.answers = {QMessageBox::Yes};
    drop(big, s.window.CodeGrid);
    QCOMPARE(s.Image().DataCount(), 300);
    QCOMPARE(s.Image().GetByte(299), 0x11);
  }

  // The first window shows all sixteen columns of every view of bytes and of the HEX view of words;
  // width added later is shared by the grid and the pages in the proportion they had.
  void TheFirstWindowShowsSixteenColumnsAndSharesAddedWidth() {
    ShownWindow s;
    for (QAction* view : {s.window.ViewHEX, s.window.ViewDEC, s.window.ViewASCII}) {
      view->trigger();
      QVERIFY2(s.Grid().CellRect(16, 1).right() < s.Grid().ClientWidth(), qPrintable(view->text()));
    }
    s.window.ViewHEX->trigger();
    s.window.Size16->trigger();
    QVERIFY(s.Grid().CellRect(16, 1).right() < s.Grid().ClientWidth());
    QTest::qWait(10);  // the start-up settles
    const double grid_width = s.window.Panel1->width();
    const double pages_width = s.window.PageControl->width();
    s.window.resize(s.window.width() + 400, s.window.height());
    QTRY_VERIFY(s.window.Panel1->width() > grid_width + 100);
    QVERIFY2(s.window.PageControl->width() > pages_width + 100,
             qPrintable(QString::number(s.window.PageControl->width())));
    QVERIFY(std::abs(s.window.Panel1->width() / double(s.window.PageControl->width()) -
                     grid_width / pages_width) < 0.02);
  }

  // The grid has the keys from the start; typing without Edit mode says how to start editing.
  void TypingWithoutEditModeTellsHowToEdit() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window.CodeGrid);
    QTest::keyClicks(window.CodeGrid, "1");
    QCOMPARE(window.CodeGrid->Image().GetByte(0), 0xFF);
    QVERIFY(window.statusBar()->currentMessage().contains("F4"));
  }

  // Clicking the cell being edited again selects its text: typed digits replace the value, never mix
  // with it.
  void ClickingTheEditedCellAgainStillReplacesItsValue() {
    ShownWindow s;
    test::Arrange(s.Grid(), [](MemoryImage& image) { image.SetByte(0, 0xF1); });
    s.Key(Qt::Key_F4);
    QVERIFY(s.Grid().EditorMode());
    QLineEdit* editor = s.Grid().Editor();
    QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
    QTest::keyClicks(editor, "12");
    QCOMPARE(s.Image().GetByte(0), 0x12);
    QVERIFY2(s.messages.shown.empty(), qPrintable(s.messages.LastText()));
  }

  // In a 14-bit word area (erased to 3FFF) a typed value the memory cannot keep is flagged: the status
  // bar says so and the cell has its own background.
  void ValuesWiderThanTheMemoryAreFlagged() {
    ShownWindow s;
    s.window.Size16->trigger();
    test::Arrange(s.Grid(), [](MemoryImage& image) {
      image.SetDefaultData(0x3FFF);
      for (std::int64_t n = 0; n < image.CellCount(); ++n) image.SetCellValue(n, 0x3FFF);
      image.SetCellValue(3, 0xFFFF);  // a file's unused word: taken as erased, never flagged
    });
    s.Grid().MoveTo({2, 1});
    s.Key(Qt::Key_F4);
    QTest::keyClicks(s.Grid().Editor(), "4000");
    QCOMPARE(s.Image().CellValue(1), 0x4000);
    QVERIFY2(s.window.statusBar()->currentMessage().contains("above 3FFF"),
             qPrintable(s.window.statusBar()->currentMessage()));
    s.Key(Qt::Key_F4);  // editing off, so that the cell is painted, not its editor
    s.Grid().MoveTo({4, 2});
    QImage painted(s.Grid().ClientWidth(), s.Grid().ClientHeight(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&painted);
    s.Grid().PaintGrid(painter, painted.rect());
    painter.end();
    const QRect wide = s.Grid().CellRect(2, 1), fine = s.Grid().CellRect(3, 1),
                unused = s.Grid().CellRect(4, 1);
    const QColor flag(0xFF, 0xC8, 0x64);
    QCOMPARE(painted.pixelColor(wide.center().x(), wide.bottom() - 1), flag);
    QVERIFY(painted.pixelColor(fine.center().x(), fine.bottom() - 1) != flag);
    QVERIFY(painted.pixelColor(unused.center().x(), unused.bottom() - 1) != flag);
  }

  // In ASCII view a cell holds a fixed number of characters: each typed one takes the place of the
  // character at the cursor, so that typing over a cell never leaves the old character standing.
  void TypingInAsciiViewReplacesTheCharacter_data() {
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("byte, two characters: the second stays") << false << "AB" << int('B');
    QTest::newRow("word, two characters") << true << "XY" << ('X' << 8 | 'Y');
    QTest::newRow("word, a third replaces the last") << true << "XYZ" << ('X' << 8 | 'Z');
  }
  void TypingInAsciiViewReplacesTheCharacter() {
    QFETCH(bool, words);
    QFETCH(QString, typed);
    QFETCH(int, value);
    ShownWindow s;
    if (words) s.window.Size16->trigger();
    s.window.ViewASCII->trigger();
    s.Key(Qt::Key_F4);
    for (const QChar character : typed) QTest::keyClick(QApplication::focusWidget(), character.toLatin1());
    QCOMPARE(int(s.Image().CellValue(0)), value);
    QVERIFY2(s.messages.shown.empty(), qPrintable(s.messages.LastText()));
    // Back at the start of the open editor, a character replaces the first one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), 'q');
    QCOMPARE(int(s.Image().CellValue(0)), words ? ('q' << 8 | (value & 0xFF)) : int('q'));
    QCOMPARE(int(s.Image().CellValue(1)), words ? 0xFFFF : 0xFF);
  }

  // A recent file that is gone is taken off the list when chosen, with a word why.
  void AGoneRecentFileLeavesTheList() {
    ShownWindow s;
    const QString path = s.Write("gone.bin", QByteArray("\x01", 1));
    WhenFileDialogOpens([&](QFileDialog* dialog) { TypeIntoDialog(dialog, path); });
    s.Key(Qt::Key_F3);
    QCOMPARE(s.window.MRUManager().Entries().size(), std::size_t{1});
    QFile::remove(path);
    QAction* recent = nullptr;
    for (QAction* action : s.window.mnFile->actions())
      if (action->objectName() == "MRU1") recent = action;
    QVERIFY(recent != nullptr);
    // The entry sits above "Exit".
    QCOMPARE(s.window.mnFile->actions().indexOf(recent),
             s.window.mnFile->actions().indexOf(s.window.Exit) - 2);
    recent->trigger();
    QCOMPARE(s.messages.shown.size(), std::size_t{1});
    QVERIFY(s.messages.LastText().contains("gone.bin"));
    QVERIFY(s.window.MRUManager().Entries().empty());
  }
};

QTEST_MAIN(EditorJourneyTest)
#include "editor_journey_test.moc"
