// Operations through the device frame against the simulated programmer board: detection, Read into the
// grids, the progress window's counter and Abort, failures and their "Thread exception" box, and the
// verify listing.
#include <algorithm>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "device_test_support.h"
#include "link/serial_port.h"
#include "sim/chips/pic16_icsp_chip.h"
#include "sim/programmer_board.h"
#include "ui/devices/connecting_window.h"
#include "ui/devices/error_rep_window.h"
#include "ui/devices/in_progress_window.h"
#include "ui/devices/parameter_tree.h"
#include "ui/devices/trace_pane.h"
#include "ui/hex_grid.h"
#include "ui/link/port_settings_dialog.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

// Presses a modal window's button once it has been up for at least `after_ms`.
struct PressLater {
  int after_ms;
  QElapsedTimer since;
  QWidget* window = nullptr;
  bool pressed = false;
  bool Due(QWidget* modal) {
    if (modal != window) {
      window = modal;
      since.start();
    }
    if (pressed || since.elapsed() < after_ms) return false;
    pressed = true;
    return true;
  }
};

// Presses a tool button of the device frame as the user does.
void Press(TfrmDevice* frame, QAction* action) {
  auto* button = qobject_cast<QToolButton*>(frame->tlbButtons->widgetForAction(action));
  QVERIFY(button != nullptr);
  button->click();
}

QStringList Titles(const MessageRecorder& messages) {
  QStringList titles;
  for (const MessageRequest& request : messages.shown) titles << request.title;
  return titles;
}

}  // namespace

class DeviceOperationTest : public QObject {
  Q_OBJECT

 private slots:
  void ReadFillsTheGridsAfterDetection() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    std::shared_ptr<ProgrammerBoard> board = rig.Windows().Simulators().BoardOf("TestAvr");
    QVERIFY(board != nullptr);
    board->SetCell(BoardFamily::kAvr, BoardMemory::kCode, 0, 0x1234);
    board->SetCell(BoardFamily::kAvr, BoardMemory::kCode, 0x3F, 0xBEEF);
    board->SetCell(BoardFamily::kAvr, BoardMemory::kEeprom, 5, 0x5A);
    rig.Tick({"FLASH", "EEPROM"});
    test::PutByte(*rig.window->CodeGrid, 0, 0x00);  // unsaved work the read replaces

    int gauge_high = -1;
    ModalPoller first({}, [&](QWidget* window) {
      if (auto* progress = qobject_cast<TfrmInProgress*>(window))
        QObject::connect(progress->Gauge, &QProgressBar::valueChanged, progress,
                         [&](int value) { gauge_high = std::max(gauge_high, value); });
    });
    rig.Frame()->tbReadClick();
    QCOMPARE(first.seen, QStringList({"frmConnecting", "frmInProgress"}));
    QCOMPARE(gauge_high, 100);  // the routine's progress reached the gauge
    QVERIFY(rig.messages.shown.empty());
    const MemoryImage& code = rig.window->CodeGrid->Image();
    QCOMPARE(code.GetByte(0), std::uint8_t(0x12));
    QCOMPARE(code.GetByte(1), std::uint8_t(0x34));
    QCOMPARE(code.GetByte(126), std::uint8_t(0xBE));
    QCOMPARE(code.GetByte(127), std::uint8_t(0xEF));
    QCOMPARE(code.GetByte(2), std::uint8_t(0xFF));
    QCOMPARE(rig.window->EEPROMGrid->Image().GetByte(5), std::uint8_t(0x5A));
    QVERIFY(!rig.window->CodeGrid->Document().IsModified());
    QVERIFY(!rig.window->CommPort().IsOpen());  // the socket families close the port after each operation

    // Detected once: the next operation goes straight to work; ReInit detects again at once.
    ModalPoller second({});
    rig.Frame()->tbReadClick();
    QCOMPARE(second.seen, QStringList({"frmInProgress"}));
    ModalPoller reinit({});
    rig.Frame()->tbStopClick();
    QCOMPARE(reinit.seen, QStringList({"frmConnecting"}));
    QVERIFY(rig.Frame()->Core().Connected());
  }

  void SilentProgrammerIsRetriedUntilAbort() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    BoardFaults faults;
    faults.no_answer = true;
    rig.Windows().Simulators().BoardOf("TestAvr")->SetFaults(faults);

    PressLater abort{300, {}};
    QString attempts;
    ModalPoller poller([&](QWidget* modal) {
      auto* connecting = qobject_cast<TfrmConnecting*>(modal);
      if (connecting == nullptr || !abort.Due(modal)) return;
      attempts = connecting->lbAttempt->text();
      connecting->BitBtn1->click();
    });
    rig.Frame()->tbReadClick();
    QCOMPARE(attempts, QString("    1"));
    QCOMPARE(poller.seen, QStringList({"frmConnecting"}));  // no progress window: the operation did not start
    QVERIFY(!rig.Frame()->Core().Connected());
    QVERIFY(!rig.Frame()->Core().ThreadRunning());
    QVERIFY(!rig.window->CommPort().IsOpen());
    QVERIFY(rig.messages.shown.empty());  // the aborted attempt reports nothing
  }

  void DetectionBoxesWhenMessagesAreShown() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    auto check_show_messages = [](QWidget* window) {
      if (auto* connecting = qobject_cast<TfrmConnecting*>(window)) connecting->cbShowMsg->setChecked(true);
    };

    // Success: one "Answer" box with the identification text.
    ModalPoller answering({}, check_show_messages);
    rig.Frame()->tbStopClick();
    QCOMPARE(Titles(rig.messages), QStringList({"Answer"}));
    QVERIFY(rig.messages.LastText().contains("Zembrix"));

    // A family code that does not come back: no box, the message stands in the window, and Abort is
    // reached within a second.
    rig.messages.Clear();
    BoardFaults faults;
    faults.wrong_echo = true;
    rig.Windows().Simulators().BoardOf("TestAvr")->SetFaults(faults);
    QString message;
    ModalPoller failing(
        [&](QWidget* modal) {
          auto* connecting = qobject_cast<TfrmConnecting*>(modal);
          if (connecting == nullptr || connecting->lbMessage->text().isEmpty() || !message.isEmpty()) return;
          message = connecting->lbMessage->text();
          connecting->BitBtn1->click();
        },
        check_show_messages);
    QElapsedTimer took;
    took.start();
    rig.Frame()->tbStopClick();
    QVERIFY(took.elapsed() < 1000);
    QVERIFY(rig.messages.shown.empty());
    QCOMPARE(message,
             QString("Error!  Command error : S 3\n"
                     "the programmer on the simulator answered, but did not confirm the family code S 3"));
    QVERIFY(!rig.Frame()->Core().Connected());
  }

  // A port that does not exist, with "Show messages": the window says so in plain words, Abort stays in
  // reach, and the attempts pause instead of spinning.
  void MissingPortIsNamedAndAbortStaysInReach_data() {
    QTest::addColumn<int>("abort_after_ms");
    QTest::newRow("Abort at the first message") << 0;
    QTest::newRow("Abort after a while") << 1200;
  }

  void MissingPortIsNamedAndAbortStaysInReach() {
    QFETCH(int, abort_after_ms);
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    const QString port = QDir::temp().filePath("zembrix-no-such-dir/ttyUSB0");
    rig.window->CommPort().SetDeviceName(port.toStdString());
    PressLater abort{abort_after_ms, {}};
    QString message, attempts;
    ModalPoller poller(
        [&](QWidget* modal) {
          auto* connecting = qobject_cast<TfrmConnecting*>(modal);
          if (connecting == nullptr || connecting->lbMessage->text().isEmpty() || !abort.Due(modal)) return;
          message = connecting->lbMessage->text();
          attempts = connecting->lbAttempt->text();
          connecting->BitBtn1->click();
        },
        [](QWidget* window) {
          if (auto* connecting = qobject_cast<TfrmConnecting*>(window))
            connecting->cbShowMsg->setChecked(true);
        });
    QElapsedTimer took;
    took.start();
    Press(rig.Frame(), rig.Frame()->tbRead);
    QVERIFY(took.elapsed() < abort_after_ms + 1000);
    QVERIFY(rig.messages.shown.empty());
    QVERIFY2(message.startsWith("Error!  Error accessing specified device"), qPrintable(message));
    QVERIFY2(message.endsWith("\n" + port + " does not exist: connect the programmer or choose another port"),
             qPrintable(message));
    QVERIFY(attempts.trimmed().toInt() <= 1 + abort_after_ms / int(kAttemptPeriodMs));
    QCOMPARE(poller.seen, QStringList({"frmConnecting"}));
    QVERIFY(!rig.Frame()->Core().Connected());
  }

  void RefusedOperationIsReportedBeforeDetection() {
    DeviceWindowRig rig;
    rig.Open("TestEprom");  // EPROMs cannot be erased electrically
    QVERIFY(!rig.Frame()->tbErase->isEnabled());
    ModalPoller poller({});
    rig.Frame()->tbEraseClick();
    QVERIFY(poller.seen.isEmpty());
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QVERIFY(!rig.Frame()->Core().Connected());
  }

  void InterruptedReadEndsWithThreadException_data() {
    QTest::addColumn<int>("abort_after_ms");
    QTest::newRow("Abort during the block read") << 350;
    QTest::newRow("programmer falls silent") << -1;
  }

  void InterruptedReadEndsWithThreadException() {
    QFETCH(int, abort_after_ms);
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    rig.Frame()->tbStopClick();  // detected while the board still answers
    QVERIFY(rig.Frame()->Core().Connected());
    BoardFaults faults;
    faults.never_finishes = true;
    rig.Windows().Simulators().BoardOf("TestAvr")->SetFaults(faults);
    rig.Tick({"FLASH"});
    test::PutByte(*rig.window->CodeGrid, 0, 0x00);

    PressLater abort{std::max(abort_after_ms, 0), {}};
    QString counter, status;
    ModalPoller poller([&](QWidget* modal) {
      auto* progress = qobject_cast<TfrmInProgress*>(modal);
      if (abort_after_ms < 0 || progress == nullptr || !abort.Due(modal)) return;
      counter = progress->lbTimer->text();
      status = progress->lbStatus->text();
      progress->btnAbort->click();
    });
    QElapsedTimer took;
    took.start();
    rig.Frame()->tbReadClick();
    QCOMPARE(poller.seen, QStringList({"frmInProgress"}));
    if (abort_after_ms >= 0) {
      // The counter counts tenths, right-aligned in five characters, until the window closes.
      QCOMPARE(status, QString("Reading"));
      QVERIFY2(QRegularExpression("^ {2}\\d\\.\\d$").match(counter).hasMatch(), qPrintable(counter));
      QVERIFY(counter.toDouble() >= 0.2);
      QVERIFY(took.elapsed() < 1500);  // Abort ends the wait at once, not at its time-out
    }
    // The user's own Abort is information; a programmer that fell silent is an error.
    QTRY_COMPARE(Titles(rig.messages),
                 QStringList({abort_after_ms >= 0 ? "Operation aborted" : "Thread exception"}));
    QCOMPARE(rig.messages.shown.back().icon,
             abort_after_ms >= 0 ? QMessageBox::Information : QMessageBox::Critical);
    QVERIFY(!rig.messages.LastText().isEmpty());
    // The result line says it failed, and why, as the box does.
    QVERIFY(rig.Windows().StatusOperation->text().startsWith("Read failed after "));
    QVERIFY2(abort_after_ms >= 0 ||
                 rig.Windows().StatusOperation->text().endsWith(
                     ": " + rig.messages.LastText().section(QRegularExpression("[\r\n]"), 0, 0)),
             qPrintable(rig.Windows().StatusOperation->text() + " | " + rig.messages.LastText()));
    QVERIFY(!rig.window->CommPort().IsOpen());
    QVERIFY(rig.Frame()->Core().Connected());                // a failed operation keeps the detection
    QVERIFY(rig.window->CodeGrid->Document().IsModified());  // the user's changes may exist nowhere else
  }

  void TraceGoesIntoTheDeviceLog() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    rig.Frame()->chkTrace->setChecked(true);
    rig.Frame()->tbReadClick();
    QVERIFY(rig.messages.shown.empty());
    rig.Frame()->chkTrace->Flush();
    const QString log = rig.Frame()->memLog->toPlainText();
    QVERIFY2(QRegularExpression("^ +\\d+\\.\\d{6} TX \"S 3\\\\r\"$", QRegularExpression::MultilineOption)
                 .match(log)
                 .hasMatch(),
             qPrintable(log.left(400)));
    QVERIFY2(log.contains(" RX \""), qPrintable(log.left(400)));
    // Unticked, the next operation adds no trace lines.
    rig.Frame()->chkTrace->setChecked(false);
    const int lines = rig.Frame()->memLog->blockCount();
    rig.Frame()->tbReadClick();
    rig.Frame()->chkTrace->Flush();
    QVERIFY(!rig.Frame()->memLog->toPlainText().split('\n').mid(lines).join('\n').contains(" TX \""));
  }

  void VerifyListsTheDifferences() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    rig.Frame()->lsvAreas->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // EEPROM alone
    ImageDocument& eeprom = rig.window->EEPROMGrid->Document();
    eeprom.Change([](MemoryImage& image) {
      for (std::int32_t i = 0; i < image.DataCount(); ++i) image.SetByte(i, std::uint8_t(i));
    });
    rig.Frame()->tbWriteClick();
    QVERIFY(rig.messages.shown.empty());
    QVERIFY(!eeprom.IsModified());  // written to the chip
    // The write and the verify after it each leave their line.
    const QStringList written = rig.Frame()->memLog->toPlainText().split('\n');
    QCOMPARE(written.size(), 2);
    QVERIFY2(QRegularExpression("  Wrote EEPROM 32 bytes in \\d+\\.\\d s$").match(written[0]).hasMatch(),
             qPrintable(written[0]));
    QVERIFY2(written[1].endsWith(": no differences"), qPrintable(written[1]));
    eeprom.Change([](MemoryImage& image) {
      for (std::int32_t i = 0; i < 12; ++i) image.SetByte(i, 0xA0);
    });

    // The listing keeps ten lines an area, says how many differ in all, and is copied and saved as text.
    const QString saved = QDir(rig.config.Dir()).filePath("differences.txt");
    FileDialogScript dialogs;
    dialogs.answers.push_back(FileDialogResult{saved, 0, {}});
    QStringList lines;
    QString total, copied;
    ModalPoller poller([&](QWidget* modal) {
      auto* listing = qobject_cast<TfrmErrorRep*>(modal);
      if (listing == nullptr) return;
      for (int i = 0; i < listing->LstBxErrorRep->count(); ++i)
        lines << listing->LstBxErrorRep->item(i)->text();
      total = listing->lbTotal->text();
      listing->btnCopy->click();
      copied = QApplication::clipboard()->text();
      listing->btnSave->click();
      listing->BitBtn1->click();
    });
    rig.Frame()->tbVerifyClick();
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.front(), QString("EEPROM   Addres: 0000  Source: A0 <> Chip: 00"));
    QCOMPARE(lines.back(), QString("More errors ..."));
    QCOMPARE(total, QString("12 differences"));
    QCOMPARE(copied, "12 differences\n" + lines.join("\n") + "\n");
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), copied);
    QVERIFY(rig.Windows().StatusOperation->text().endsWith(": 12 differences"));
    QVERIFY(rig.Frame()->memLog->toPlainText().contains("Verified EEPROM 32 bytes in "));

    // Erase asks first; No leaves the chip alone.
    rig.messages.Clear();
    QVERIFY(rig.Frame()->btnAskAgain->isHidden());
    Press(rig.Frame(), rig.Frame()->tbErase);
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QCOMPARE(rig.messages.shown[0].check_box_text, QString("Do not ask again"));
    QVERIFY(rig.messages.LastText().startsWith("Erase Test AVR?"));
    QVERIFY(!rig.Frame()->memLog->toPlainText().contains("Erased"));
    // Yes with "Do not ask again": erased, and the next Erase goes ahead without a question.
    rig.messages.answers.push_back(QMessageBox::Yes);
    rig.messages.check_box_answers.push_back(true);
    rig.Frame()->tbEraseClick();
    QVERIFY(rig.Windows().StatusOperation->text().startsWith("Erased the chip in "));
    rig.messages.Clear();
    rig.Frame()->tbEraseClick();
    QVERIFY(rig.messages.shown.empty());
    // Until the user asks for the questions back.
    QVERIFY(!rig.Frame()->btnAskAgain->isHidden());
    rig.Frame()->btnAskAgain->click();
    QVERIFY(rig.Frame()->btnAskAgain->isHidden());
    rig.Frame()->tbEraseClick();
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QVERIFY(rig.messages.LastText().startsWith("Erase Test AVR?"));
    rig.messages.Clear();

    // Erased, the chip checks blank and says so; nothing is listed.
    ModalPoller blank([](QWidget*) {});
    rig.Frame()->tbBlankCheckClick();
    QVERIFY(!blank.seen.contains("frmErrorRep"));
    QCOMPARE(rig.messages.LastText(), QString("Device is blank"));
    QVERIFY2(rig.Windows().StatusOperation->text().endsWith(": blank"),
             qPrintable(rig.Windows().StatusOperation->text()));
  }

  // Every finished operation says what it did; with no area ticked nothing starts and the user is told.
  void EachOperationEndsWithAResultLine() {
    DeviceWindowRig rig;
    rig.Open("TestAvr");
    const struct {
      QAction* TfrmDevice::*button;
      const char* pattern;
    } cases[] = {
        {&TfrmDevice::tbRead, "^Read FLASH 128 bytes, EEPROM 32 bytes in \\d+\\.\\d s$"},
        {&TfrmDevice::tbWrite, "^Wrote FLASH 128 bytes, EEPROM 32 bytes in \\d+\\.\\d s$"},
        {&TfrmDevice::tbVerify,
         "^Verified FLASH 128 bytes, EEPROM 32 bytes in \\d+\\.\\d s: no differences$"},
        {&TfrmDevice::tbBlankCheck,
         "^Blank check of FLASH 128 bytes, EEPROM 32 bytes in \\d+\\.\\d s: "
         "1 cell not blank$"},
    };
    ModalPoller close_listing([](QWidget* modal) {
      if (auto* listing = qobject_cast<TfrmErrorRep*>(modal)) listing->BitBtn1->click();
    });
    for (const auto& c : cases) {
      if (c.button == &TfrmDevice::tbWrite)
        rig.window->CodeGrid->Document().Change([](MemoryImage& image) { image.SetByte(0, 0x12); });
      Press(rig.Frame(), rig.Frame()->*c.button);
      // The operation's own line (a Write is followed by its verify).
      QStringList log = rig.Frame()->memLog->toPlainText().split('\n');
      if (c.button == &TfrmDevice::tbWrite) log.removeLast();
      const QString line = log.last().section("  ", 1);
      QVERIFY2(QRegularExpression(c.pattern).match(line).hasMatch(), qPrintable(line));
    }
    QCOMPARE(rig.Windows().StatusOperation->text(),
             rig.Frame()->memLog->toPlainText().split('\n').last().section("  ", 1));

    rig.messages.Clear();
    rig.Frame()->lsvAreas->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    rig.Frame()->lsvAreas->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    ModalPoller poller({});
    rig.Frame()->tbReadClick();
    QVERIFY(poller.seen.isEmpty());
    QCOMPARE(rig.messages.Texts(),
             QStringList(
                 {"Nothing to read: no area is ticked. Tick the areas in the list below the parameters."}));
    QCOMPARE(rig.Windows().StatusOperation->text(), rig.messages.LastText());

    // The line belongs to the device: closing it clears the line.
    rig.window->DeviceClose->trigger();
    QCOMPARE(rig.Windows().StatusOperation->text(), QString());
  }

  void FuseWriteAsksWhileTheSettingsAreNeitherReadNorChosen() {
    DeviceWindowRig rig(QString(kTestCatalogue) + R"(
[Chip TestFuses]
Level1=Test
InitClass=TfrmATMEL_AVR
ItemCaption=Test fuses
Area_1_content=LOCK|Lock bits
Area_1_data=LOCKBITS,0,0,8
Area_2_content=FUSES|Fuse bits
Area_2_data=FUSES,1,1,8
Param_1_content=Lock mode|LB|LOCKBITS
Param_1_choice1=No memory lock
Param_1_choice1_data=11xxxxxx,11xxxxxx
Param_1_choice2=Locked
Param_1_choice2_data=00xxxxxx,00xxxxxx
Param_2_content=Start-up time|FSTRT|FUSES
Param_2_choice1=Long
Param_2_choice1_data=xxxxxxx1,xxxxxxx1
Param_2_choice2=Short
Param_2_choice2_data=xxxxxxx0,xxxxxxx0
)");
    // The general questions before writing fuses or lock bits are answered for good here: this test is
    // about the question for settings nobody read or chose.
    rig.window->WriteSetting("DoNotAsk_WriteFuses", "1");
    rig.window->WriteSetting("DoNotAsk_WriteLock", "1");
    rig.Open("TestFuses");
    std::shared_ptr<ProgrammerBoard> board = rig.Windows().Simulators().BoardOf("TestFuses");
    QVERIFY(board != nullptr);
    // Lock bits alone are not asked about.
    rig.Frame()->lsvAreas->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // every area starts ticked
    rig.Tick({"LOCK"});
    rig.Frame()->tbWriteClick();
    QVERIFY(rig.messages.shown.empty());
    QVERIFY(board->FuseLockValue(0).has_value());

    rig.Tick({"FUSES"});
    rig.messages.answers = {QMessageBox::Cancel};
    rig.Frame()->tbWriteClick();
    QCOMPARE(rig.messages.shown.size(), std::size_t{1});
    QVERIFY(rig.messages.LastText().contains("\n    FSTRT (Start-up time: Long)\n"));
    QCOMPARE(board->FuseLockValue(1), std::nullopt);  // nothing was sent

    // The area of such settings starts left out of the question: the user ticks it to write it.
    rig.messages.Clear();
    rig.messages.answers = {QMessageBox::Yes};
    rig.messages.choice_answers = {{true, true}};  // LOCK, FUSES
    rig.Frame()->tbWriteClick();
    QCOMPARE(rig.messages.shown.size(), std::size_t{1});
    QVERIFY(board->FuseLockValue(1).has_value());
    // Written, the settings are the chip's: the next Write does not ask again.
    rig.messages.Clear();
    rig.Frame()->tbWriteClick();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.Texts().join("|")));

    // Read back from the chip, the settings are the chip's own: no question.
    rig.messages.Clear();
    rig.Frame()->tbReadClick();
    rig.Frame()->tbWriteClick();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.Texts().join("|")));
  }

  // Before a write: data that does not fit the area brings a warning with Cancel, another chip in the
  // socket a question; after it, the chip is read back (the check box, on by default and remembered).
  void WriteChecksTheChipFirstAndVerifiesAfterwards() {
    DeviceWindowRig rig(QString(kTestCatalogue) + R"(
[Chip TestSigned]
Level1=Test
InitClass=TfrmATMEL_AVR
ItemCaption=Test signed
Signature=1E9101
Area_1_content=FLASH|Program memory, 64 words
Area_1_data=CODE,0,$3F,16
)");
    rig.Open("TestSigned");
    std::shared_ptr<ProgrammerBoard> board = rig.Windows().Simulators().BoardOf("TestSigned");
    QVERIFY(board != nullptr);
    rig.Tick({"FLASH"});
    ImageDocument& code = rig.window->CodeGrid->Document();
    const auto check_box = rig.Frame()->findChild<QCheckBox*>("chkVerifyAfterWrite");
    QVERIFY(check_box != nullptr);
    QVERIFY(check_box->isChecked());

    code.Change([](MemoryImage& image) {
      image.SetDataCount(256);
      image.SetByte(200, 0x00);
    });
    rig.messages.answers = {QMessageBox::Cancel};
    rig.Frame()->tbWriteClick();
    QCOMPARE(rig.messages.shown.size(), std::size_t{1});
    QCOMPARE(rig.messages.shown.back().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(rig.messages.LastText().contains("but the area FLASH holds 128 bytes (0x80)"));
    QVERIFY(board->ReceivedLines().empty());  // nothing was sent, not even the detection
    code.Change([](MemoryImage& image) { image.SetDataCount(128); });

    rig.messages.Clear();
    board->SetSignature(BoardFamily::kAvr, {0x1E, 0x93, 0x07});
    rig.messages.answers = {QMessageBox::Cancel};
    rig.Frame()->tbWriteClick();
    QVERIFY(rig.messages.Texts().join("|").contains(
        "The chip answers with the signature 1E9307, but Test signed has the signature 1E9101"));
    QVERIFY(rig.messages.Texts().join("|").contains("Write it anyway?"));
    QCOMPARE(rig.messages.shown.size(), std::size_t{1});  // the answer needs no second box
    QCOMPARE(board->Cell(BoardFamily::kAvr, BoardMemory::kCode, 5), 0xFFFF);

    // The right chip, with a cell that cannot take the image's value: the verify after the write lists it.
    rig.messages.Clear();
    board->SetSignature(BoardFamily::kAvr, {0x1E, 0x91, 0x01});
    board->SetCell(BoardFamily::kAvr, BoardMemory::kCode, 5, 0x0000);
    QStringList lines;
    ModalPoller poller([&](QWidget* modal) {
      auto* listing = qobject_cast<TfrmErrorRep*>(modal);
      if (listing == nullptr) return;
      for (int i = 0; i < listing->LstBxErrorRep->count(); ++i)
        lines << listing->LstBxErrorRep->item(i)->text();
      listing->BitBtn1->click();
    });
    rig.Frame()->tbWriteClick();
    QCOMPARE(lines, QStringList{"FLASH   Addres: 0005  Source: FFFF <> Chip: 0000"});

    check_box->setChecked(false);
    lines.clear();
    rig.Frame()->tbWriteClick();
    QVERIFY(lines.isEmpty());
    QCOMPARE(rig.window->ReadSetting("chkVerifyAfterWrite_Checked"), QString("0"));
  }

  // After a Read, what the chip gave looks read and what it could not give says so; the user's own choice
  // is the user's.
  void TreeTellsReadValuesFromGuesses() {
    DeviceWindowRig rig(QString(kTestCatalogue) + R"(
[Chip TestUnread]
Level1=Test
InitClass=TfrmATMEL_AVR
ItemCaption=Test unread
Area_1_content=LOCK|Lock bits
Area_1_data=LOCKBITS,0,0,8
Area_2_content=FUSES|Fuse bits
Area_2_data=FUSES,1,1,8
Area_2_read=none
Param_1_content=Lock mode|LB|LOCKBITS
Param_1_choice1=No memory lock
Param_1_choice1_data=11xxxxxx,11xxxxxx
Param_1_choice2=Locked
Param_1_choice2_data=00xxxxxx,00xxxxxx
Param_2_content=Start-up time|FSTRT|FUSES
Param_2_choice1=Long
Param_2_choice1_data=xxxxxxx1,xxxxxxx1
Param_2_choice2=Short
Param_2_choice2_data=xxxxxxx0,xxxxxxx0
)");
    rig.Open("TestUnread");
    QTreeWidget* tree = rig.Frame()->trvParameters;
    QTreeWidgetItem* lock = tree->topLevelItem(0);
    QTreeWidgetItem* fuse = tree->topLevelItem(1);
    QVERIFY(lock->font(0).italic());  // the catalogue's first choice, nothing read yet
    QCOMPARE(lock->toolTip(0),
             lock->text(0) + QString("\n"
                                     "The catalogue's first choice: not read from the chip"));

    rig.Frame()->tbReadClick();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.Texts().join("|")));
    QCOMPARE(lock->text(0), QString("Lock mode: No memory lock"));
    QVERIFY(!lock->font(0).italic());
    QCOMPARE(lock->toolTip(0), lock->text(0) + QString("\n"
                                                       "Read from the chip"));
    QCOMPARE(fuse->text(0), QString("Start-up time: Long (not read)"));
    QVERIFY(fuse->font(0).italic());

    rig.Frame()->trvParameters->ChooseItem(fuse->child(1));
    QCOMPARE(fuse->text(0), QString("Start-up time: Short"));
    QVERIFY(!fuse->font(0).italic());
    QCOMPARE(fuse->toolTip(0), fuse->text(0) + QString("\n"
                                                       "Chosen by you"));
  }

  void InCircuitReadAndVerifyGoStraightToTheChip() {
    DeviceWindowRig rig;
    rig.Open("PIC16F84A_ICP");
    auto chip = std::dynamic_pointer_cast<Pic16IcspChip>(rig.Windows().Simulators().PeerOf("PIC16F84A_ICP"));
    QVERIFY(chip != nullptr);
    chip->SetCodeWord(0, 0x2834);
    chip->SetCodeWord(0x3F, 0x0123);
    rig.Tick({"Program"});

    ModalPoller reading({});
    rig.Frame()->tbReadClick();
    QCOMPARE(reading.seen, QStringList({"frmInProgress"}));  // no programmer to detect
    const MemoryImage& code = rig.window->CodeGrid->Image();
    QCOMPARE(code.GetByte(0), std::uint8_t(0x28));
    QCOMPARE(code.GetByte(1), std::uint8_t(0x34));
    QCOMPARE(code.GetByte(126), std::uint8_t(0x01));
    QCOMPARE(code.GetByte(127), std::uint8_t(0x23));
    QVERIFY(rig.window->CommPort().IsOpen());  // in circuit the port stays open
    QVERIFY(rig.messages.shown.empty());

    test::PutByte(*rig.window->CodeGrid, 0, 0x00);
    test::PutByte(*rig.window->CodeGrid, 1, 0x00);
    QStringList lines;
    ModalPoller verifying([&](QWidget* modal) {
      auto* listing = qobject_cast<TfrmErrorRep*>(modal);
      if (listing == nullptr) return;
      for (int i = 0; i < listing->LstBxErrorRep->count(); ++i)
        lines << listing->LstBxErrorRep->item(i)->text();
      listing->BitBtn1->click();
    });
    rig.Frame()->tbVerifyClick();
    QCOMPARE(lines, QStringList({"Program   Addres: 0000  Source: 0000 <> Chip: 2834"}));
  }

  // In circuit, Write erases the chip, programs the image's words that are not erased, and the verify
  // after it reads back just those; the user's own Verify reads the whole area.
  void InCircuitWriteVerifiesWhatItWrote() {
    DeviceWindowRig rig;
    rig.Open("PIC16F84A_ICP");
    auto chip = std::dynamic_pointer_cast<Pic16IcspChip>(rig.Windows().Simulators().PeerOf("PIC16F84A_ICP"));
    QVERIFY(chip != nullptr);
    chip->SetCodeWord(0x20, 0x0000);  // an old program
    rig.Tick({"Program"});
    const auto erase = rig.Frame()->findChild<QCheckBox*>("chkEraseBeforeWrite");
    QVERIFY(erase != nullptr && erase->isVisibleTo(rig.Frame()) && erase->isChecked());
    for (int p = 0; p < 0x40; ++p) {
      test::PutByte(*rig.window->CodeGrid, 2 * p, 0x3F);
      test::PutByte(*rig.window->CodeGrid, 2 * p + 1, 0xFF);
    }
    test::PutByte(*rig.window->CodeGrid, 2, 0x01);
    test::PutByte(*rig.window->CodeGrid, 3, 0x23);
    chip->ClearCommandLog();
    ModalPoller writing({});
    rig.Frame()->tbWriteClick();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
    QCOMPARE(chip->CodeWord(1), std::uint16_t(0x0123));
    QCOMPARE(chip->CodeWord(0x20), std::uint16_t(0x3FFF));
    const auto reads = [&] {
      const std::vector<int> log = chip->CommandLog();
      return std::count(log.begin(), log.end(), 4);
    };
    QCOMPARE(reads(), 1);  // the verify after the write read word 1 only
    chip->ClearCommandLog();
    ModalPoller verifying({});
    rig.Frame()->tbVerifyClick();
    QCOMPARE(reads(), 0x40);
  }

  // An in-circuit device keeps the port open between operations; closing it releases the port, so that a
  // port change afterwards is taken.
  void ClosingAnInCircuitDeviceReleasesThePort() {
    DeviceWindowRig rig;
    rig.Open("PIC16F84A_ICP");
    QVERIFY(rig.window->CommPort().IsOpen());
    rig.window->DeviceClose->trigger();
    QVERIFY(!rig.window->CommPort().IsOpen());
    QTemporaryFile other;  // a path that exists, never opened here
    QVERIFY(other.open());
    ModalPoller poller([&](QWidget* modal) {
      if (auto* port = qobject_cast<TfrmPortSettings*>(modal)) {
        port->cbPort->setEditText(other.fileName());
        port->bbOk->click();
      }
    });
    rig.window->CommPortSettings->trigger();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
    QCOMPARE(QString::fromStdString(rig.window->CommPort().DeviceName()), other.fileName());
    rig.window->CommPort().SetDeviceName("sim");
  }

  void WithoutARoutineTheWindowWaitsForAbort() {
    DeviceWindowRig rig;
    rig.Open("PIC16F84A_ICP");  // in circuit, Blank check has no routine (its button is hidden)
    auto chip = std::dynamic_pointer_cast<Pic16IcspChip>(rig.Windows().Simulators().PeerOf("PIC16F84A_ICP"));
    chip->ClearCommandLog();
    PressLater abort{300, {}};
    QString status;
    double counter = 0;
    ModalPoller poller([&](QWidget* modal) {
      auto* progress = qobject_cast<TfrmInProgress*>(modal);
      if (progress == nullptr || !abort.Due(modal)) return;
      status = progress->lbStatus->text();
      counter = progress->lbTimer->text().toDouble();
      progress->btnAbort->click();
    });
    rig.Frame()->tbBlankCheckClick();
    QCOMPARE(status, QString("Blank checking"));
    QVERIFY(counter >= 0.2);  // still open and counting when Abort came
    QVERIFY(chip->CommandLog().empty());
    QTest::qWait(20);
    QVERIFY(rig.messages.shown.empty());
  }
};

QTEST_MAIN(DeviceOperationTest)
#include "device_operation_test.moc"
