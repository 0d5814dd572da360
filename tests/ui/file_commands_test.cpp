// Open and save through the two dialogs, by the chosen filter entry and by the typed extension, the
// caption, the recent-files entries with their kinds, refused loads, and unsaved changes before an open.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

#include "ui/combo_dig_edit.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace zembrix;

namespace {

constexpr int kBinaryEntry = 0;
constexpr int kHexEntry = 1;
const QByteArray kHexFile = ":0100000055AA\r\n:00000001FF";

struct ShownWindow {
  test::ScratchConfig config;
  test::MessageRecorder messages;
  test::FileDialogScript dialogs;
  QTemporaryDir files;
  TfrmMain window;
  ShownWindow() { window.show(); }
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write test file");
    file.write(bytes);
    return file.fileName();
  }
  QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void Open(const QString& path, int entry) {
    dialogs.answers.push_back(FileDialogResult{path, entry, {}});
    window.OpenFile->trigger();
  }
  void Save(const QString& path) {
    dialogs.answers.push_back(FileDialogResult{path, 0, {}});
    window.SaveFile->trigger();
  }
  QList<QAction*> RecentActions() {
    QList<QAction*> recent;
    for (QAction* action : window.mnFile->actions())
      if (action->objectName().startsWith("MRU")) recent << action;
    return recent;
  }
};

}  // namespace

class FileCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void DialogsOfferTheDesignFilters() {
    ShownWindow s;
    s.window.OpenFile->trigger();  // cancelled
    s.window.SaveFile->trigger();  // cancelled
    QCOMPARE(s.dialogs.asked.size(), std::size_t{2});
    QCOMPARE(s.dialogs.asked[0].filters,
             (QStringList{"Binari file (*.bin)", "HEX file  (*.hex)",
                          "S-record file (*.s19 *.s28 *.s37 *.srec)", "ELF file (*.elf)"}));
    QCOMPARE(s.dialogs.asked[0].filter_patterns, (QStringList{"*", "*", "*", "*"}));
    QCOMPARE(s.dialogs.asked[0].selected_filter, 0);
    QCOMPARE(s.dialogs.asked[1].filters,
             (QStringList{"Binari file (*.bin)", "HEX file  (*.hex)", "Any file (*.*)"}));
    QCOMPARE(s.window.windowTitle(), QString("Zembrix: New"));
    QVERIFY(s.messages.shown.empty());
  }

  void TheChosenEntryDecidesTheLoader() {
    ShownWindow s;
    const QString raw = s.Write("raw.hex", "ABC");
    s.Open(raw, kBinaryEntry);
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 'A');
    QCOMPARE(s.window.CodeGrid->Image().GetByte(3), 0xFF);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + raw);
    const QString hex = s.Write("text.bin", kHexFile);
    s.Open(hex, kHexEntry);
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0x55);
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + hex);
    QCOMPARE(s.window.MRUManager().Entries(),
             (std::vector<RecentFiles::Entry>{{hex.toStdString(), 0}, {raw.toStdString(), 1}}));
    QVERIFY(s.messages.shown.empty());
    // The open dialog proposes the name chosen last.
    s.window.OpenFile->trigger();
    QCOMPARE(s.dialogs.asked.back().proposed_name, hex);
  }

  void BinaryFilesOfWordImagesFollowSwapHexBytes() {
    // avr-objcopy's .bin and .hex of one firmware: words low byte first in both.
    ShownWindow s;
    s.window.SwapHexBytes = true;  // as an AVR or PIC device frame sets it
    s.window.CodeGrid->SetDataSize(DataSize::dsWord);
    s.Open(s.Write("fw.hex", ":0400000012C024C046\r\n:00000001FF"), kHexEntry);
    const std::vector<std::uint8_t> from_hex = s.window.CodeGrid->Image().Bytes();
    QCOMPARE(s.window.CodeGrid->Image().CellValue(0), 0xC012);
    s.Open(s.Write("fw.bin", QByteArray("\x12\xC0\x24\xC0", 4)), kBinaryEntry);
    QCOMPARE(s.window.CodeGrid->Image().Bytes(), from_hex);
    const QString saved = s.files.filePath("saved.bin");
    s.Save(saved);
    QCOMPARE(s.Read(saved).left(4), QByteArray("\x12\xC0\x24\xC0", 4));
    QVERIFY(s.messages.shown.empty());
  }

  void TheTypedExtensionDecidesTheSaver_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hex");
    QTest::newRow(".hex") << "image.hex" << true;
    QTest::newRow(".HEX") << "IMAGE.HEX" << true;
    QTest::newRow(".bin") << "image.bin" << false;
    QTest::newRow(".txt") << "image.txt" << false;
    QTest::newRow("none") << "image" << false;
    QTest::newRow("dot in folder") << "dir.hex/image" << false;
  }

  void TheTypedExtensionDecidesTheSaver() {
    QFETCH(QString, name);
    QFETCH(bool, hex);
    ShownWindow s;
    QDir(s.files.path()).mkpath("dir.hex");
    s.window.CodeGrid->SetDataCount(2);
    test::PutByte(*s.window.CodeGrid, 0, 0x55);
    const QString path = s.files.filePath(name);
    s.Save(path);
    QVERIFY(s.messages.shown.empty());
    const QByteArray written = s.Read(path);
    if (hex)
      QVERIFY(written.startsWith(":02000000"));
    else
      QCOMPARE(written, QByteArray("\x55\xFF", 2));
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + path);  // used as typed, nothing appended
    QCOMPARE(s.window.MRUManager().Entries().front(), (RecentFiles::Entry{path.toStdString(), hex ? 0 : 1}));
    // The recent entry reopens it the same way.
    test::Arrange(*s.window.CodeGrid, [](MemoryImage& image) { image.SetByte(0, 0); });
    QList<QAction*> recent = s.RecentActions();
    QCOMPARE(recent.size(), 1);
    QVERIFY(recent[0]->text().startsWith("&1 "));
    recent[0]->trigger();
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0x55);
  }

  void RecentFilesKeepTenNewestFirst() {
    ShownWindow s;
    QStringList names;
    for (int i = 0; i < 11; ++i) names << s.Write(QString("f%1.bin").arg(i), "x");
    for (const QString& name : names) s.Open(name, kBinaryEntry);
    s.Open(names[5], kBinaryEntry);  // again: moves to the top, no second entry
    const std::vector<RecentFiles::Entry>& entries = s.window.MRUManager().Entries();
    QCOMPARE(entries.size(), std::size_t{10});
    QCOMPARE(QString::fromStdString(entries[0].name), names[5]);
    QCOMPARE(QString::fromStdString(entries[1].name), names[10]);
    QCOMPARE(QString::fromStdString(entries[9].name), names[1]);  // names[0] fell off
    QCOMPARE(s.RecentActions().size(), 10);
  }

  void RefusedAndFailedLoadsChangeNothing() {
    ShownWindow s;
    const QString good = s.Write("good.bin", "\x11");
    s.Open(good, kBinaryEntry);
    QFile big(s.files.filePath("big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(16'777'217));
    big.close();
    s.Open(big.fileName(), kBinaryEntry);
    QCOMPARE(s.messages.Texts(), QStringList{"File longer than 16 777 216 Byte!"});
    const QString missing = s.files.filePath("missing.bin");
    s.Open(missing, kBinaryEntry);
    QCOMPARE(s.messages.shown.size(), std::size_t{2});
    QVERIFY(s.messages.shown[1].text.contains("missing.bin"));
    const QString bad_hex = s.Write("bad.hex", ":01000000550\r\n");
    s.Open(bad_hex, kHexEntry);
    QCOMPARE(s.messages.shown.size(), std::size_t{3});
    QCOMPARE(s.window.windowTitle(), "Zembrix: " + good);
    QCOMPARE(s.window.MRUManager().Entries().size(), std::size_t{1});
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0x11);
  }

  void OpenOnTheEepromTabFillsTheEepromGrid() {
    ShownWindow s;
    s.window.SetEepromTab(true, "EEPROM memory");
    s.window.PageControl1->setCurrentIndex(1);
    test::Arrange(*s.window.EEPROMGrid, [](MemoryImage& image) { image.SetDataCount(16); });
    s.Open(s.Write("e.bin", "\x42"), kBinaryEntry);
    QCOMPARE(s.window.EEPROMGrid->Image().GetByte(0), 0x42);
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0xFF);
    QCOMPARE(s.window.StatusPanel0->text(), QString("Size: 16 bytes"));
    QCOMPARE(s.window.edEnd->text(), QString("F"));
  }

  void UnsavedChangesAreOfferedForSavingBeforeAnOpen() {
    ShownWindow s;
    const QString file = s.Write("in.bin", "\x01");
    test::PutByte(*s.window.CodeGrid, 0, 0x99);
    s.messages.answers = {QMessageBox::Cancel};
    s.Open(file, kBinaryEntry);
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0x99);
    QCOMPARE(s.messages.shown.back().icon, QMessageBox::Question);
    // Yes: saved first, then opened.
    const QString saved = s.files.filePath("saved.bin");
    s.messages.answers = {QMessageBox::Yes};
    s.dialogs.answers.push_back(FileDialogResult{file, kBinaryEntry, {}});
    s.dialogs.answers.push_back(FileDialogResult{saved, 0, {}});
    s.window.OpenFile->trigger();
    QCOMPARE(s.Read(saved).left(1), QByteArray("\x99"));
    QCOMPARE(s.window.CodeGrid->Image().GetByte(0), 0x01);
    QVERIFY(!s.window.CodeGrid->Document().IsModified());
  }

  void FailedSaveKeepsCaptionAndRecentFiles() {
    ShownWindow s;
    QDir(s.files.path()).mkpath("folder");
    const QString kept = s.Write("folder/inside.bin", "old");
    s.Save(s.files.filePath("folder"));  // a directory cannot be replaced by the image
    QCOMPARE(s.messages.shown.size(), std::size_t{1});
    QCOMPARE(s.Read(kept), QByteArray("old"));
    QCOMPARE(s.window.windowTitle(), QString("Zembrix: New"));
    QVERIFY(s.window.MRUManager().Entries().empty());
  }
};

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
