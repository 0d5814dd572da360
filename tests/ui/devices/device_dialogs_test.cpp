// The port settings dialog, the verify listing window and the performance counter test window, alone and
// as the main window's Settings menu opens them.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "device_test_support.h"
#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "sim/board_factory.h"
#include "ui/devices/error_rep_window.h"
#include "ui/diagnostics/performance_test_window.h"
#include "ui/link/port_settings_dialog.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

void Choose(QComboBox* list, const QString& text) {
  list->setCurrentIndex(list->findText(text));
}

}  // namespace

class DeviceDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void PortListOffersStandardFoundAndSimulatedPorts() {
    TComm comm;
    TfrmPortSettings dialog(nullptr, comm, {"/dev/ttyUSB0", "/dev/serial/by-id/usb-X"});
    QCOMPARE(Items(dialog.cbPort),
             QStringList({"Com1", "Com2", "Com3", "Com4", "/dev/ttyUSB0", "/dev/serial/by-id/usb-X", "sim"}));
    QVERIFY(dialog.cbPort->isEditable());
    QCOMPARE(Items(dialog.cbFlowControl).last(), QString("Zembrix CTS,DTR"));
  }

  void DialogIsPreselectedFromThePort_data() {
    QTest::addColumn<QString>("device_name");
    QTest::addColumn<int>("baud_rate");
    QTest::addColumn<int>("port_index");
    QTest::addColumn<QString>("port_text");
    QTest::addColumn<QString>("speed_text");
    QTest::newRow("Com3 at 19200") << "Com3" << int(br19200) << 2 << "Com3"
                                   << "19200";
    QTest::newRow("letter case aside") << "com2" << int(br9600) << 1 << "Com2"
                                       << "9600";
    QTest::newRow("simulator") << "sim" << int(br115200) << 4 << "sim"
                               << "115200";
    QTest::newRow("typed path stays as typed")
        << "/tmp/zembrix-link" << int(br9600) << -1 << "/tmp/zembrix-link"
        << "9600";
  }

  void DialogIsPreselectedFromThePort() {
    QFETCH(QString, device_name);
    QFETCH(int, baud_rate);
    QFETCH(int, port_index);
    QFETCH(QString, port_text);
    QFETCH(QString, speed_text);
    TComm comm;
    comm.SetDeviceName(device_name.toStdString());
    comm.SetBaudRate(static_cast<TBaudrate>(baud_rate));
    TfrmPortSettings dialog(nullptr, comm, {});
    QCOMPARE(dialog.cbPort->currentIndex(), port_index);
    QCOMPARE(dialog.cbPort->currentText(), port_text);
    QCOMPARE(dialog.cbSpeed->currentText(), speed_text);

    // Confirming keeps the port it shows (the list's spelling when one matched).
    dialog.bbOkClick();
    QCOMPARE(QString::fromStdString(comm.DeviceName()), port_text);
  }

  void MissingPortIsWarnedAboutAndKept() {
    MessageRecorder messages;
    TComm comm;
    const QString missing = QDir::temp().filePath("zembrix-no-such-dir/ttyUSB0");
    TfrmPortSettings dialog(nullptr, comm, {"/dev/ttyACM0"});
    QCOMPARE(dialog.lbFoundPorts->text(), QString("Found now: /dev/ttyACM0"));
    dialog.cbPort->lineEdit()->selectAll();
    QTest::keyClicks(dialog.cbPort->lineEdit(), missing);
    dialog.bbOk->click();
    QCOMPARE(QString::fromStdString(comm.DeviceName()), missing);
    QCOMPARE(messages.shown.size(), std::size_t(1));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Warning);
    QVERIFY2(messages.LastText().startsWith(missing + " does not exist now."),
             qPrintable(messages.LastText()));
    QVERIFY(messages.LastText().endsWith("Found now: /dev/ttyACM0"));

    // A port that is there is taken without a word.
    messages.Clear();
    TfrmPortSettings again(nullptr, comm, {});
    Choose(again.cbPort, "sim");
    again.bbOk->click();
    QVERIFY(messages.shown.empty());
  }

  void OkWritesEveryValueAndCancelNone() {
    TComm comm;
    ApplyMainPortDesign(comm);
    {
      TfrmPortSettings dialog(nullptr, comm, {});
      Choose(dialog.cbPort, "sim");
      Choose(dialog.cbSpeed, "115200");
      Choose(dialog.cbParity, "Even");
      Choose(dialog.cbDataBits, "7");
      Choose(dialog.cbStopBits, "2");
      Choose(dialog.cbFlowControl, "Default");
      dialog.bbCancel->click();
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(PortStatusText(comm),
             std::string("Com1/9600/None/1/8  Flow control: Zembrix (CTS,DTR). Port close"));
    {
      TfrmPortSettings dialog(nullptr, comm, {});
      Choose(dialog.cbPort, "sim");
      Choose(dialog.cbSpeed, "115200");
      Choose(dialog.cbParity, "Even");
      Choose(dialog.cbFlowControl, "Default");
      dialog.bbOk->click();
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(PortStatusText(comm), std::string("sim/115200/Even/1/8  Flow control: Default. Port close"));
  }

  // The open port belongs to the device that holds it: the dialog says so and stays open with the user's
  // choices, and nothing is changed until the device is closed.
  void ChangingTheOpenPortIsRefusedAndTheRestSkipped() {
    MessageRecorder messages;
    TComm comm;
    comm.SetDeviceName("sim");
    comm.SetSimulatedPeer(MakeSimulatedBoard(""));
    comm.Open();
    TfrmPortSettings dialog(nullptr, comm, {});
    Choose(dialog.cbPort, "Com2");
    Choose(dialog.cbSpeed, "115200");
    dialog.bbOk->click();
    QVERIFY2(messages.LastText().contains("held by the open in-circuit device") &&
                 messages.LastText().contains("Close the device first"),
             qPrintable(messages.LastText()));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));  // still open: nothing was chosen
    QCOMPARE(dialog.cbPort->currentText(), QString("Com2"));
    QCOMPARE(comm.DeviceName(), std::string("sim"));
    QCOMPARE(comm.BaudRate(), br9600);
    comm.Close();
  }

  void SettingsMenuOpensTheDialogsAndTheStatusFollows() {
    DeviceWindowRig rig;
    ModalPoller poller([](QWidget* modal) {
      if (auto* port = qobject_cast<TfrmPortSettings*>(modal)) {
        Choose(port->cbSpeed, "115200");
        port->bbOk->click();
      } else if (auto* test = qobject_cast<TfrmPerfomanceTest*>(modal)) {
        test->BitBtn2->click();
      }
    });
    rig.window->CommPortSettings->trigger();
    QCOMPARE(rig.window->StatusPanel1->text(),
             QString("sim/115200/None/1/8  Flow control: Zembrix (CTS,DTR). Port close"));
    rig.window->actPerfomanceTest->trigger();
    QCOMPARE(poller.seen, QStringList({"frmPortSettings", "frmPerfomanceTest"}));
    QVERIFY(rig.messages.shown.empty());
  }

  void ErrorListingShowsTheLinesAndKeepsItsPlace() {
    ScratchConfig config;
    const std::vector<std::string> lines = {"Program   Addres: 0012  Source: 3FFF <> Chip: 2834",
                                            "CONFIG   Source: 3FF1 <> Chip: 3FF9", "More errors ..."};
    {
      TfrmErrorRep listing(nullptr);
      listing.SetLines(lines);
      QCOMPARE(listing.windowTitle(), QString("Errors listing"));
      QCOMPARE(listing.LstBxErrorRep->count(), 3);
      QCOMPARE(listing.LstBxErrorRep->item(0)->text(), QString::fromStdString(lines[0]));
      QCOMPARE(listing.LstBxErrorRep->item(2)->text(), QString("More errors ..."));
      QVERIFY(QFontInfo(listing.LstBxErrorRep->font()).fixedPitch());
      listing.SetLines({"again"});  // a new run shows its own lines only
      QCOMPARE(listing.LstBxErrorRep->count(), 1);
      listing.show();
      listing.resize(420, 300);
      listing.BitBtn1->click();
    }
    TfrmErrorRep again(nullptr);
    QCOMPARE(again.size(), QSize(420, 300));
  }

  void PerformanceWindowShowsItsSixFields() {
    MessageRecorder messages;
    TfrmPerfomanceTest window;
    QCOMPARE(window.edLoopCount->text(), QString("1000"));
    // Results are read in full contrast and can be copied, but not typed over.
    for (QLineEdit* result :
         {window.edCurFr, window.edStart, window.edEnd, window.edTime, window.edTime2, window.edCPUspeed}) {
      QVERIFY(result->isEnabled());
      QVERIFY(result->isReadOnly());
    }
    QVERIFY(!window.edLoopCount->isReadOnly());
    // Every label and unit is shown in full.
    window.show();
    for (QLabel* label : window.findChildren<QLabel*>())
      QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    QStringList units;
    for (QLabel* label : window.findChildren<QLabel*>()) units << label->text();
    QVERIFY(units.contains("MHz"));
    std::int32_t asked = -1;
    window.Measure = [&](std::int32_t loop_count) {
      asked = loop_count;
      PerformanceReadings readings;
      readings.frequency = 1000000;
      readings.start_count = 100;
      readings.end_count = 1100;
      readings.overhead = 50;
      readings.t0 = 0;
      readings.t1 = 250000000;  // 500 MHz over the half-second sleep
      readings.t2 = 1000;
      readings.t3 = 1500;
      return readings;
    };
    window.BitBtn1->click();
    QCOMPARE(asked, 1000);
    const QStringList fields = {window.edCurFr->text(), window.edStart->text(), window.edEnd->text(),
                                window.edTime->text(),  window.edTime2->text(), window.edCPUspeed->text()};
    QCOMPARE(fields, QStringList({"1000000", "100", "1100", "950.000", "1.000", "500.000"}));

    // A count that is not a number is reported and the fields keep what they showed.
    window.edLoopCount->setText("12a");
    window.BitBtn1->click();
    QCOMPARE(messages.LastText(), QString("'12a' is not a valid integer value"));
    QCOMPARE(window.edTime->text(), QString("950.000"));

    // The real measurement fills every field too, also for no rounds at all.
    window.Measure = TakePerformanceReadings;
    window.edLoopCount->setText("0");
    window.BitBtn1->click();
    QVERIFY(window.edCPUspeed->text() != "500.000");
    QVERIFY(window.edCPUspeed->text().toDouble() > 0);
    QCOMPARE(messages.shown.size(), std::size_t(1));
  }
};

QTEST_MAIN(DeviceDialogsTest)
#include "device_dialogs_test.moc"
