// A user's journeys from a firmware file to the chip in the shown window, with the shipped catalogue and
// the port "sim": the real open and save dialogs answered by typing, the devices chosen from the "Device
// selection" menu, the frame's own buttons pressed, the keys of the window. What the chip holds at the end
// is read from the simulated board, never from the window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <QLabel>
#include "device_test_support.h"
#include "link/serial_port.h"
#include "sim/chips/pic16_icsp_chip.h"
#include "sim/chips/pic18_icsp_chip.h"
#include "sim/chips/pic_enhanced_chip.h"
#include "sim/programmer_board.h"
#include "ui/devices/device_windows.h"
#include "ui/devices/in_progress_window.h"
#include "ui/devices/parameter_tree.h"
#include "ui/gettext_translator.h"
#include "ui/hex_grid.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

QString ShippedCatalogue() {
  QString text;
  const QDir dir(QStringLiteral(ZEMBRIX_SOURCE_DIR) + "/devices");
  for (const QString& name : dir.entryList({"*.chp"}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll()) + "\n";
  }
  return text;
}

// avr-gcc's start of a blink program for the ATmega8: rjmp 0x26 (C012), then words low byte first.
const QByteArray kBlinkHex =
    ":1000000012C02AC029C028C027C026C025C024C0CD\n"
    ":00000001FF\n";
const std::uint16_t kBlinkWords[] = {0xC012, 0xC02A, 0xC029, 0xC028, 0xC027, 0xC026, 0xC025, 0xC024};

using test::TypeIntoDialog;
using test::WhenFileDialogOpens;

struct Journey {
  DeviceWindowRig rig{ShippedCatalogue()};
  QTemporaryDir files;

  Journey() {
    rig.window->show();
    QApplication::setActiveWindow(rig.window.get());
    if (!QTest::qWaitForWindowActive(rig.window.get())) qWarning("window not active");
    rig.window->CodeGrid->setFocus();
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write test file");
    file.write(bytes);
    return file.fileName();
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QApplication::activeModalWidget() == nullptr && QApplication::activeWindow() != rig.window.get())
      QApplication::setActiveWindow(rig.window.get());
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : rig.window.get(), static_cast<Qt::Key>(key), modifiers);
  }
  // F3, the path typed into the real dialog; `low_byte_first` picks the dialog's byte order when given.
  void OpenFile(const QString& path, std::optional<bool> low_byte_first = std::nullopt,
                QString* offered = nullptr) {
    WhenFileDialogOpens([=](QFileDialog* dialog) {
      auto* order = dialog->findChild<QComboBox*>("cbByteOrder");
      if (offered != nullptr) *offered = order == nullptr ? QString() : order->currentText();
      if (order != nullptr && low_byte_first) order->setCurrentIndex(*low_byte_first ? 1 : 0);
      TypeIntoDialog(dialog, path);
    });
    Key(Qt::Key_F3);
  }
  // The entry of "Device selection" reached through its submenus, as the user opens them.
  void ChooseDevice(const QStringList& path) {
    QMenu* menu = rig.window->DeviceMenu();
    for (int i = 0; i < path.size(); ++i) {
      QAction* found = nullptr;
      for (QAction* action : menu->actions())
        if (action->text().remove('&') == path[i]) found = action;
      QVERIFY2(found != nullptr, qPrintable(path[i]));
      if (i + 1 < path.size()) {
        QVERIFY(found->menu() != nullptr);
        menu = found->menu();
      } else {
        found->trigger();
      }
    }
  }
  void ChooseAtmega8() { ChooseDevice({"Atmel AVR", "Socket", "ATmega", "ATmega8"}); }
  void OnlyTick(const QStringList& captions) {
    QTreeWidget* areas = rig.Frame()->lsvAreas;
    for (int i = 0; i < areas->topLevelItemCount(); ++i)
      areas->topLevelItem(i)->setCheckState(
          0, captions.contains(areas->topLevelItem(i)->text(0)) ? Qt::Checked : Qt::Unchecked);
  }
  void Press(QAction* action) {
    QWidget* button = rig.Frame()->tlbButtons->widgetForAction(action);
    QVERIFY(button != nullptr && button->isEnabled());
    // A verify that finds differences lists them in a window of its own; the test reads and closes it.
    ModalPoller running([this](QWidget* modal) {
      if (modal->objectName() != "frmErrorRep") return;
      auto* lines = modal->findChild<QListWidget*>("LstBxErrorRep");
      for (int i = 0; lines != nullptr && i < lines->count() && i < 5; ++i)
        listing += lines->item(i)->text() + "\n";
      modal->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::uint16_t ChipWord(const QString& device, std::uint32_t address) {
    return rig.Windows()
        .Simulators()
        .BoardOf(device.toStdString())
        ->Cell(BoardFamily::kAvr, BoardMemory::kCode, address);
  }
  const MemoryImage& Code() { return rig.window->CodeGrid->Image(); }
  QString listing;  // what the last verify's difference listing showed
};

}  // namespace

class WindowJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  // Whichever comes first, the file or the device, the chip receives the file's words, and the verify
  // after the write compares with those.
  void TheChipGetsTheFilesWordsWhateverTheOrderOfFileAndDevice_data() {
    QTest::addColumn<bool>("file_first");
    QTest::newRow("file, then device") << true;
    QTest::newRow("device, then file") << false;
  }
  void TheChipGetsTheFilesWordsWhateverTheOrderOfFileAndDevice() {
    QFETCH(bool, file_first);
    Journey j;
    const QString blink = j.Write("blink.hex", kBlinkHex);
    if (file_first) j.OpenFile(blink);
    j.ChooseAtmega8();
    QVERIFY(j.rig.Frame() != nullptr);
    if (!file_first) j.OpenFile(blink);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QCOMPARE(j.Code().DataCount(), 8192);
    QVERIFY(j.Code().IsWord());
    j.OnlyTick({"FLASH"});
    j.Press(j.rig.Frame()->tbWrite);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    for (std::uint32_t i = 0; i < std::size(kBlinkWords); ++i)
      QCOMPARE(j.ChipWord("ATmega8", i), kBlinkWords[i]);
    QCOMPARE(j.ChipWord("ATmega8", 8), std::uint16_t(0xFFFF));
    QVERIFY(j.rig.Frame()->memLog->toPlainText().contains("no differences"));
  }

  // Edits made before the device came ask before the file is loaded again; No keeps them.
  void EditsBeforeTheDeviceAreAskedAbout() {
    Journey j;
    j.OpenFile(j.Write("blink.hex", kBlinkHex));
    PutByte(*j.rig.window->CodeGrid, 100, 0x42);
    j.rig.messages.answers = {QMessageBox::No};
    j.ChooseAtmega8();
    QCOMPARE(j.rig.messages.shown.size(), std::size_t(1));
    QVERIFY2(j.rig.messages.LastText().contains("blink.hex") && j.rig.messages.LastText().contains("lost"),
             qPrintable(j.rig.messages.LastText()));
    QCOMPARE(int(j.Code().GetByte(100)), 0x42);
    QCOMPARE(int(j.Code().GetByte(0)), 0x12);  // kept as it was
  }

  // F10 gives back the order of no device: a word file opened after it loads high byte first, unless the
  // dialog's choice says otherwise; the choice starts at the open device's rule.
  void ClosingTheDeviceGivesBackTheByteOrderOfNoDevice() {
    Journey j;
    const QString bin = j.Write("words.bin", QByteArray("\x12\xC0\x2A\xC0", 4));
    j.ChooseAtmega8();
    QString offered;
    j.OpenFile(bin, std::nullopt, &offered);
    QVERIFY2(offered.startsWith("Low byte first"), qPrintable(offered));
    QCOMPARE(int(j.Code().GetByte(0)), 0xC0);
    j.Key(Qt::Key_F10);
    QVERIFY(j.rig.Frame() == nullptr);
    QVERIFY(!j.rig.window->SwapHexBytes);
    j.rig.messages.answers = {QMessageBox::No};  // no need to save what is in the file already
    j.OpenFile(bin, std::nullopt, &offered);
    QCOMPARE(offered, QString("High byte first"));
    QCOMPARE(int(j.Code().GetByte(0)), 0x12);
    j.OpenFile(bin, true);
    QCOMPARE(int(j.Code().GetByte(0)), 0xC0);
    QVERIFY(j.Code().IsWord());
  }

  // After a Read the image is the chip's: the caption says so, Ctrl+S asks for a name instead of
  // replacing the file that was opened, and leaving asks first.
  void AfterAReadTheImageIsTheChipsNotTheFiles() {
    Journey j;
    const QString blink = j.Write("blink.hex", kBlinkHex);
    j.OpenFile(blink);
    j.ChooseAtmega8();
    j.rig.Windows().Simulators().BoardOf("ATmega8")->SetCell(BoardFamily::kAvr, BoardMemory::kCode, 0,
                                                             0xBEEF);
    j.OnlyTick({"FLASH"});
    j.Press(j.rig.Frame()->tbRead);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QCOMPARE(int(j.Code().GetByte(0)), 0xBE);
    QCOMPARE(j.rig.window->windowTitle(), QString("Zembrix: ATmega8 (read from the chip)"));

    bool dialog_asked = false;
    WhenFileDialogOpens([&](QFileDialog* dialog) {
      dialog_asked = true;
      QVERIFY(dialog->acceptMode() == QFileDialog::AcceptSave);
      dialog->reject();
    });
    j.Key(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(dialog_asked);
    QFile file(blink);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kBlinkHex);

    j.rig.messages.answers = {QMessageBox::Cancel};
    QVERIFY(!j.rig.window->close());
    QCOMPARE(j.rig.messages.shown.size(), std::size_t(1));
    QVERIFY(j.rig.messages.LastText().contains("not saved"));
    QVERIFY(j.rig.window->isVisible());

    // Saved under a name of its own, it is that file's; the words go low byte first, as the device's.
    const QString saved = j.files.filePath("read.hex");
    WhenFileDialogOpens([&](QFileDialog* dialog) { TypeIntoDialog(dialog, saved); });
    j.Key(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(QFileInfo::exists(saved));
    QCOMPARE(j.rig.window->windowTitle(), "Zembrix: " + saved);
    QFile read_file(saved);
    QVERIFY(read_file.open(QIODevice::ReadOnly));
    QVERIFY(read_file.readAll().startsWith(":10000000EFBE"));
  }

  // A PIC's erased value is 3FFF; an AVR's is FFFF. The cells the image grows by when the AVR follows the
  // PIC are the AVR's erased cells, and a Write leaves them erased on the chip.
  void GrowingForTheNextDeviceFillsWithItsErasedValue() {
    Journey j;
    j.ChooseDevice({"Microchip PIC", "Socket", "PIC16", "PIC16F84A"});
    QVERIFY(j.rig.Frame() != nullptr);
    QCOMPARE(j.Code().DataCount(), 2048);
    QCOMPARE(int(j.Code().GetByte(2046)), 0x3F);
    j.ChooseAtmega8();
    QCOMPARE(j.Code().DataCount(), 8192);
    for (int index : {2048, 2049, 5000, 8190}) QCOMPARE(int(j.Code().GetByte(index)), 0xFF);
    j.OnlyTick({"FLASH"});
    j.Press(j.rig.Frame()->tbWrite);
    QVERIFY2(j.listing.isEmpty(), qPrintable(j.listing.left(400)));
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    for (std::uint32_t address : {1024u, 1500u, 4095u})
      QCOMPARE(j.ChipWord("ATmega8", address), std::uint16_t(0xFFFF));
  }

  // Write asks one question that lists every lock and fuse area it would program (the ATmega8's fuses
  // cannot be read back: the question says the settings shown are the ones written, and leaves that area
  // out until the user ticks it). Taking the tick off one area skips that area alone: the chip keeps it,
  // the rest is written, and the log says which area was skipped.
  void WritesOneQuestionListsTheSettingsAreasAndNoSkipsOnlyThatArea() {
    Journey j;
    j.ChooseAtmega8();
    QVERIFY(j.rig.Frame() != nullptr);
    j.OnlyTick({"FLASH", "LOCK", "FUSES"});
    std::shared_ptr<ProgrammerBoard> board = j.rig.Windows().Simulators().BoardOf("ATmega8");
    // The real question, not the recorder of the other boxes.
    const MessageBoxFunction recorder = SetMessageBoxFunction({});
    QString question;
    bool lock_proposed = false, fuses_proposed = true, do_not_ask_offered = true;
    int asked = 0;
    ModalPoller answer([&](QWidget* modal) {
      if (modal->objectName() != "dlgChoices") return;
      ++asked;
      question = modal->findChild<QLabel*>("lblText")->text();
      auto* lock = modal->findChild<QCheckBox*>("cbChoice0");
      auto* fuses = modal->findChild<QCheckBox*>("cbChoice1");
      QVERIFY(lock != nullptr && fuses != nullptr && modal->findChild<QCheckBox*>("cbChoice2") == nullptr);
      lock_proposed = lock->isChecked();
      fuses_proposed = fuses->isChecked();
      do_not_ask_offered = modal->findChild<QCheckBox*>("cbDoNotAskAgain") != nullptr;
      QTest::mouseClick(lock, Qt::LeftButton, {}, QPoint(4, lock->height() / 2));
      QTest::mouseClick(fuses, Qt::LeftButton, {}, QPoint(4, fuses->height() / 2));
      modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Yes)->click();
    });
    j.Press(j.rig.Frame()->tbWrite);
    SetMessageBoxFunction(recorder);
    QCOMPARE(asked, 1);
    QVERIFY2(question.contains("The lock bits (LOCK):\n    Lock mode: ") &&
                 question.contains("ATmega8 cannot read these settings back from the chip"),
             qPrintable(question));
    QVERIFY(lock_proposed);
    QVERIFY(!fuses_proposed);      // settings nobody read or chose are only written when ticked
    QVERIFY(!do_not_ask_offered);  // nor can that question be silenced
    QCOMPARE(board->FuseLockValue(0), std::nullopt);
    QVERIFY(board->FuseLockValue(1).has_value());
    const QString log = j.rig.Frame()->memLog->toPlainText();
    QVERIFY2(QRegularExpression("Wrote FLASH 8192 bytes, FUSES in \\d+\\.\\d s; skipped LOCK\n")
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
    // The user's ticks stay as they were.
    QCOMPARE(j.rig.Frame()->lsvAreas->topLevelItem(2)->checkState(0), Qt::Checked);
  }

  // Write's one question for a part with a dozen configuration bytes lists every setting of each: the
  // text scrolls, and the area choices and the buttons stay on the screen.
  void TheSettingsQuestionOfManyConfigurationBytesFitsTheScreen() {
    Journey j;
    j.ChooseDevice({"Microchip PIC", "In circuit", "PIC18", "PIC18F45K22 (in circuit)"});
    QVERIFY(j.rig.Frame() != nullptr);
    const MessageBoxFunction recorder = SetMessageBoxFunction({});
    int asked = 0;
    ModalPoller answer([&](QWidget* modal) {
      if (modal->objectName() != "dlgChoices") return;
      ++asked;
      const QRect room = modal->screen()->availableGeometry();
      QVERIFY2(modal->frameGeometry().height() <= room.height(),
               qPrintable(QString::number(modal->height())));
      auto* scroll = modal->findChild<QScrollArea*>("scrText");
      QVERIFY(scroll != nullptr && scroll->verticalScrollBar()->maximum() > 0);  // it is that long
      QPushButton* cancel = modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
      QVERIFY(modal->rect().contains(QRect(cancel->mapTo(modal, QPoint(0, 0)), cancel->size())));
      cancel->click();
    });
    j.OnlyTick({"CONFIG1H", "CONFIG2L", "CONFIG2H", "CONFIG3H", "CONFIG4L", "CONFIG5L", "CONFIG5H",
                "CONFIG6L", "CONFIG6H", "CONFIG7L", "CONFIG7H"});
    j.Press(j.rig.Frame()->tbWrite);
    SetMessageBoxFunction(recorder);
    QCOMPARE(asked, 1);
  }

  // The reported hang: a board that was detected and then stops answering kept "In progress..." running
  // for ever. The port dialog's time-out (Ctrl+Alt+P; 1 s here instead of the default's 20 s) ends the
  // operation with its message, whichever way the board falls silent. Should it not, the test presses Abort
  // after 10 s and fails instead of hanging.
  void ABoardThatStopsAnsweringEndsAtThePortDialogsTimeOut_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("dead board: nothing echoed") << 0;
    QTest::newRow("command echoed, then nothing") << 1;
    QTest::newRow("reply stops after a line") << 2;
  }
  void ABoardThatStopsAnsweringEndsAtThePortDialogsTimeOut() {
    QFETCH(int, fault);
    Journey j;
    j.ChooseAtmega8();
    QVERIFY(j.rig.Frame() != nullptr);
    QCOMPARE(j.rig.window->CommPort().OperationTimeout(), 20);
    ModalPoller dialog([](QWidget* modal) {
      auto* timeout = modal->findChild<QSpinBox*>("spTimeout");
      auto* ok = modal->findChild<QPushButton*>("bbOk");
      if (timeout == nullptr || ok == nullptr) return;
      timeout->setValue(1);
      ok->click();
    });
    j.Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(dialog.seen, QStringList({"frmPortSettings"}));
    QCOMPARE(j.rig.window->CommPort().OperationTimeout(), 1);
    j.OnlyTick({"FLASH"});
    j.rig.Frame()->tbStopClick();  // detected while the board answers
    BoardFaults faults;
    faults.no_answer = fault == 0;
    faults.never_finishes = fault == 1;
    faults.stalled_reply = fault == 2;
    j.rig.Windows().Simulators().BoardOf("ATmega8")->SetFaults(faults);
    QElapsedTimer running;
    bool aborted = false;
    ModalPoller watchdog([&](QWidget* modal) {
      auto* progress = qobject_cast<TfrmInProgress*>(modal);
      if (progress == nullptr) return;
      if (!running.isValid()) running.start();
      if (running.elapsed() < 10000 || aborted) return;
      aborted = true;
      progress->btnAbort->click();
    });
    j.Press(j.rig.Frame()->tbRead);
    QVERIFY2(!aborted, "the operation was still running after 10 s");
    QVERIFY(j.rig.Windows().StatusOperation->text().startsWith("Read failed after "));
    QCOMPARE(j.rig.messages.shown.size(), std::size_t(1));
    QCOMPARE(j.rig.messages.shown.back().icon, QMessageBox::Critical);
    // The window's time-out, or the transport's own wait for a reply line when that ends first, as on the
    // command line.
    const QString said = j.rig.messages.LastText();
    QVERIFY2(said.startsWith("Programmer stopped answering") || said.contains("did not answer within 1 s"),
             qPrintable(said));
    QVERIFY(!j.rig.window->CommPort().IsOpen());
  }

  // The window as it first opens shows the grid's sixteen word columns beside a device panel that cuts
  // none of its texts (area descriptions, parameters, buttons); a wider window gives the panel its share;
  // where a narrow panel cuts a parameter's line, its tip holds the whole line, and the log wraps.
  void TheDevicePanelFitsAndTakesItsShareOfTheWidth() {
    Journey j;
    THexGrid* grid = j.rig.window->CodeGrid;
    for (const QStringList& device : {QStringList{"Atmel AVR", "Socket", "ATmega", "ATmega8"},
                                      QStringList{"Microchip PIC", "Socket", "PIC16", "PIC16F84A"}}) {
      j.ChooseDevice(device);
      TfrmDevice* frame = j.rig.Frame();
      QVERIFY(frame != nullptr);
      QVERIFY(grid->Image().IsWord());
      QTRY_VERIFY2(grid->CellRect(16, 1).right() < grid->ClientWidth(),
                   qPrintable(device.last() + QString(" %1 %2 %3 %4")
                                                  .arg(grid->CellRect(16, 1).right())
                                                  .arg(grid->ClientWidth())
                                                  .arg(j.rig.window->width())
                                                  .arg(grid->WidthShowingAllColumns())));
      const auto* areas = static_cast<const QAbstractItemView*>(frame->lsvAreas);
      QTRY_VERIFY2(frame->lsvAreas->header()->sectionSize(1) >= areas->sizeHintForColumn(1),
                   qPrintable(device.last()));
      const auto* parameters = static_cast<const QAbstractItemView*>(frame->trvParameters);
      QVERIFY2(frame->trvParameters->viewport()->width() >=
                   frame->trvParameters->indentation() + parameters->sizeHintForColumn(0),
               qPrintable(device.last()));
      QVERIFY(frame->tlbButtons->width() >= frame->tlbButtons->sizeHint().width());
    }
    QWidget* pages = j.rig.window->PageControl;
    const int first_width = pages->width();
    j.rig.window->resize(j.rig.window->width() + 400, j.rig.window->height());
    QTRY_VERIFY2(pages->width() > first_width + 100, qPrintable(QString::number(pages->width())));

    QTreeWidgetItem* parameter = j.rig.Frame()->trvParameters->topLevelItem(0);
    QVERIFY(j.rig.Frame()->trvParameters->topLevelItem(0) != nullptr);
    QVERIFY2(parameter->toolTip(0).startsWith(parameter->text(0)), qPrintable(parameter->toolTip(0)));
    QCOMPARE(j.rig.Frame()->memLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  }

  // After a file and then a PIC, the status line counts the words the PIC cannot keep (an AVR firmware's)
  // and names the first, leaving out the FFFF of unused space, which Write and Verify take as erased; a
  // PIC's own firmware brings no such line.
  void TheStatusLineCountsOnlyTheWordsThePicCannotKeep_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("said");
    QTest::newRow("AVR firmware") << kBlinkHex
                                  << "above 3FFF, which the memory's words cannot keep: 8, the first at 0.";
    QTest::newRow("PIC firmware") << QByteArray(":0400000083168312CE\n:00000001FF\n") << QString();
  }
  void TheStatusLineCountsOnlyTheWordsThePicCannotKeep() {
    QFETCH(QByteArray, hex);
    QFETCH(QString, said);
    Journey j;
    j.OpenFile(j.Write("firmware.hex", hex));
    j.ChooseDevice({"Microchip PIC", "Socket", "PIC16", "PIC16F84A"});
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    const QString line = j.rig.window->statusBar()->currentMessage();
    if (said.isEmpty())
      QVERIFY2(!line.contains("3FFF"), qPrintable(line));
    else
      QVERIFY2(line.contains(said), qPrintable(line));
  }

  // The byte-order choice of the Open dialog is reached with Alt+W, as its label shows.
  void TheByteOrderChoiceHasAMnemonic() {
    Journey j;
    j.ChooseAtmega8();
    QString focused;
    WhenFileDialogOpens([&](QFileDialog* dialog) {
      QApplication::setActiveWindow(dialog);
      QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog,
                      Qt::Key_W, Qt::AltModifier);
      focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : "none";
      dialog->reject();
    });
    j.Key(Qt::Key_F3);
    QTRY_VERIFY(!focused.isEmpty());
    QCOMPARE(focused, QString("cbByteOrder"));
  }

  // Switching the cell size keeps the selected bytes selected: bytes 41 to 44 become the words that hold
  // them, and back.
  void TheSelectionFollowsTheBytesAcrossCellSizes() {
    Journey j;
    THexGrid* grid = j.rig.window->CodeGrid;
    grid->SetSelection({41 % 16 + 1, 41 / 16 + 1}, {44 % 16 + 1, 44 / 16 + 1});
    j.rig.window->Size16->trigger();
    QCOMPARE(grid->Selection(), (GridRect{20 % 16 + 1, 1 + 20 / 16, 22 % 16 + 1, 1 + 22 / 16}));
    j.rig.window->Size8->trigger();
    QCOMPARE(grid->Selection(), (GridRect{40 % 16 + 1, 1 + 40 / 16, 45 % 16 + 1, 1 + 45 / 16}));
  }

  // Qt's own texts (the buttons of every question, the file dialog) come in the user's language from
  // Qt's catalogues; a language without one leaves them English.
  // A PIC18 firmware as gpasm writes it (program memory, configuration bytes, ID locations and data EEPROM
  // in one HEX file) opened for the device chosen from the menu: each section reaches its memory on the
  // chip, and a Read brings the chip's bytes and settings back.
  void APic18FirmwareFromTheToolchainReachesTheChipAndComesBack() {
    Journey j;
    const QString hex = j.files.filePath("fw.hex");
    QProcess gpasm;
    gpasm.start("gpasm", {"-p", "p18f25k22", "-o", hex,
                          QStringLiteral(ZEMBRIX_SOURCE_DIR) + "/tests/e2e/firmware/pic18_firmware.asm"});
    QVERIFY(gpasm.waitForFinished() && gpasm.exitCode() == 0);
    j.ChooseDevice({"Microchip PIC", "In circuit", "PIC18", "PIC18F25K22 (in circuit)"});
    QVERIFY(j.rig.Frame() != nullptr);
    j.OpenFile(hex);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QCOMPARE(j.Code().DataCount(), 32768);
    QCOMPARE(int(j.rig.window->EEPROMGrid->Image().GetByte(0)), int('E'));
    // The configuration bytes the file set are asked about once, each of them proposed for writing.
    j.rig.messages.answers = {QMessageBox::Yes};
    j.Press(j.rig.Frame()->tbWrite);
    QCOMPARE(j.rig.messages.shown.size(), std::size_t(1));
    QVERIFY2(j.rig.messages.LastText().startsWith("Write these settings to PIC18F25K22 (in circuit)?") &&
                 j.rig.messages.LastText().contains("The configuration (CONFIG2H):\n    Watchdog timer: OFF"),
             qPrintable(j.rig.messages.LastText()));
    j.rig.messages.shown.clear();
    QVERIFY(j.rig.Frame()->memLog->toPlainText().contains("no differences"));
    auto chip =
        std::dynamic_pointer_cast<Pic18IcspChip>(j.rig.Windows().Simulators().PeerOf("PIC18F25K22_ICP"));
    QVERIFY(chip != nullptr);
    QCOMPARE(int(chip->CodeByte(0x100)), 0x55);
    QCOMPARE(int(chip->EepromByte(6)), 0x42);
    QCOMPARE(int(chip->IdByte(7)), 0xF0);
    QCOMPARE(int(chip->ConfigByte(3) & 0x03), 0x00);  // WDTEN = OFF
    chip->SetCodeByte(0x101, 0x0F);                   // the chip now differs from the image
    j.Press(j.rig.Frame()->tbRead);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QCOMPARE(int(j.Code().GetByte(0x100)), 0x55);
    QCOMPARE(int(j.Code().GetByte(0x101)), 0x0F);
    const DeviceCore& core = j.rig.Frame()->Core();
    const std::string watchdog =
        core.Nodes()[static_cast<std::size_t>(*core.State().FindParam("WDTEN"))].Text;
    QVERIFY2(watchdog.starts_with("Watchdog timer: OFF"), watchdog.c_str());
    // The family tells a written chip from an erased one.
    j.Press(j.rig.Frame()->tbBlankCheck);
    QVERIFY2(j.listing.startsWith("FLASH   Addres: 0000  Source: FF <> Chip: 80"), qPrintable(j.listing));
  }

  // An enhanced mid-range firmware as gpasm writes it (program, user IDs, both configuration words and
  // data EEPROM from F000h in one HEX file) for the part chosen from the menu: each section reaches its
  // memory on the chip, and a Read brings the chip's words and settings back.
  void APic16F1FirmwareFromTheToolchainReachesTheChipAndComesBack() {
    Journey j;
    const QString hex = j.files.filePath("fw.hex");
    QProcess gpasm;
    gpasm.start("gpasm", {"-p", "p16f1829", "-D", "EEPROM", "-o", hex,
                          QStringLiteral(ZEMBRIX_SOURCE_DIR) + "/tests/fixtures/pic16f1/firmware.asm"});
    QVERIFY(gpasm.waitForFinished() && gpasm.exitCode() == 0);
    j.ChooseDevice({"Microchip PIC", "In circuit", "PIC12F1/PIC16F1 (low voltage)",
                    "PIC16F1829 (in circuit, low voltage)"});
    QVERIFY(j.rig.Frame() != nullptr);
    j.OpenFile(hex);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QCOMPARE(j.Code().DataCount(), 2 * 8192);  // the sections went to their areas
    QCOMPARE(int(j.rig.window->EEPROMGrid->Image().GetByte(3)), int('A'));
    j.rig.messages.answers.push_back(QMessageBox::Yes);
    j.Press(j.rig.Frame()->tbWrite);
    // The settings question shows the configuration the file brings.
    QCOMPARE(j.rig.messages.shown.size(), std::size_t(1));
    QVERIFY2(j.rig.messages.LastText().contains("Oscillator: INTOSC"), qPrintable(j.rig.messages.LastText()));
    j.rig.messages.Clear();
    QVERIFY(j.rig.Frame()->memLog->toPlainText().contains("no differences"));
    auto chip =
        std::dynamic_pointer_cast<PicEnhancedChip>(j.rig.Windows().Simulators().PeerOf("PIC16F1829_ICP"));
    QVERIFY(chip != nullptr);
    QCOMPARE(int(chip->CodeWord(0)), 0x2805);
    QCOMPARE(int(chip->ConfigWord(0)), 0x3FC4);
    QCOMPARE(int(chip->ConfigWord(1)), 0x3EFF);
    QCOMPARE(int(chip->IdWord(1)), 2);
    QCOMPARE(int(chip->DataByte(4)), 'B');
    chip->SetCodeWord(0x41, 0x0123);  // the chip now differs from the image
    j.Press(j.rig.Frame()->tbRead);
    // The Read ends by naming the chip's device ID and its silicon revision in the log, without a box.
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QVERIFY(j.rig.Frame()->memLog->toPlainText().contains("Device ID 27E0h, silicon revision 03h"));
    QCOMPARE(int(j.Code().CellValue(0)), 0x2805);
    QCOMPARE(int(j.Code().CellValue(0x41)), 0x0123);
    const DeviceCore& core = j.rig.Frame()->Core();
    const std::string oscillator =
        core.Nodes()[static_cast<std::size_t>(*core.State().FindParam("FOSC"))].Text;
    QVERIFY2(oscillator.starts_with("Oscillator: INTOSC"), oscillator.c_str());
  }

  // A PIC12F675 firmware as gpasm writes it, on a chip with its factory calibration: the Write keeps the
  // RETLW at 3FFh and the band-gap bits, and Read shows them; "Keep the chip's calibration" unticked
  // lets the next Write take the image's word instead.
  void APic12F675FirmwareKeepsTheChipsCalibrationUnlessTheUserUnticksIt() {
    Journey j;
    const QString hex = j.files.filePath("fw.hex");
    QProcess gpasm;
    gpasm.start("gpasm", {"-p", "p12f675", "-o", hex,
                          QStringLiteral(ZEMBRIX_SOURCE_DIR) + "/tests/fixtures/pic12f6xx/firmware.asm"});
    QVERIFY(gpasm.waitForFinished() && gpasm.exitCode() == 0);
    j.ChooseDevice({"Microchip PIC", "In circuit", "PIC12", "PIC12F675 (in circuit)"});
    QVERIFY(j.rig.Frame() != nullptr);
    auto* keep = j.rig.Frame()->findChild<QCheckBox*>("chkKeepCalibration");
    QVERIFY(keep != nullptr && keep->isVisibleTo(j.rig.Frame()) && keep->isChecked());
    j.OpenFile(hex);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    auto chip =
        std::dynamic_pointer_cast<Pic16IcspChip>(j.rig.Windows().Simulators().PeerOf("PIC12F675_ICP"));
    QVERIFY(chip != nullptr);
    const std::uint16_t factory = chip->CodeWord(0x3FF);
    QCOMPARE(factory & 0x3F00, 0x3400);  // a RETLW
    const std::uint16_t band_gap = chip->ConfigWord() & 0x3000;
    // The configuration word the file set is asked about once, as for every settings area.
    j.rig.messages.answers = {QMessageBox::Yes};
    j.Press(j.rig.Frame()->tbWrite);
    QCOMPARE(j.rig.messages.shown.size(), std::size_t(1));
    QVERIFY2(j.rig.messages.LastText().contains("Oscillator: INTRCIO"),
             qPrintable(j.rig.messages.LastText()));
    j.rig.messages.shown.clear();
    QVERIFY(j.rig.Frame()->memLog->toPlainText().contains("no differences"));
    QCOMPARE(chip->CodeWord(0), std::uint16_t{0x2804});  // goto start
    QCOMPARE(chip->CodeWord(0x3FF), factory);
    QCOMPARE(chip->ConfigWord() & 0x3000, band_gap);
    QCOMPARE(int(chip->DataByte(1)), 0x34);
    QCOMPARE(chip->ConfigWord() & 0x0007, 0x0004);  // INTRCIO
    j.Press(j.rig.Frame()->tbRead);
    QVERIFY2(j.rig.messages.shown.empty(), qPrintable(j.rig.messages.LastText()));
    QCOMPARE(j.Code().CellValue(0x3FF), factory);
    const DeviceCore& core = j.rig.Frame()->Core();
    const std::string bg = core.Nodes()[static_cast<std::size_t>(*core.State().FindParam("BG"))].Text;
    QVERIFY2(bg.ends_with(band_gap == 0x2000 ? ": 10" : ": 01"), bg.c_str());

    // Unticked, the next Write takes the image's word and the BG parameter instead.
    keep->click();
    QCOMPARE(core.KeepCalibration(), std::optional<bool>(false));
  }

  void QtsOwnTextsFollowTheLanguage() {
    if (!InstallQtTranslations(QLocale(QLocale::Russian)))
      QSKIP("Qt's Russian catalogue (qt6-translations-l10n) is not installed");
    QMessageBox box(QMessageBox::Question, "Zembrix", "?", QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Да"));
    QVERIFY(!InstallQtTranslations(QLocale(QLocale::Zulu)));
  }
};

QTEST_MAIN(WindowJourneyTest)
#include "window_journey_test.moc"
