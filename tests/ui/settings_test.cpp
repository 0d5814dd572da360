// The settings store across restarts: the stored properties of both grids, the port, the splitter, the
// dialog names and the recent files come back; a malformed value stops the restore with a message; the
// remembered device is reopened.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QtTest>

#include <sys/stat.h>

#include "link/serial_port.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace zembrix;

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void PropertiesSurviveARestart() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    QFont font("DejaVu Sans Mono");
    font.setPointSize(13);
    {
      TfrmMain window;
      window.show();
      if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
      window.EEPROMGrid->SetDataSize(DataSize::dsWord);
      window.EEPROMGrid->SetViewMode(TViewMode::vmASCII);
      window.CodeGrid->SetGridColCount(8);
      window.CodeGrid->SetDefaultColWidth(25);
      window.CodeGrid->SetFixColWidth(40);
      window.CodeGrid->SetDefaultRowHeight(18);
      window.CodeGrid->SetRowHeight(0, 30);  // not kept: only the default row height is
      window.CodeGrid->SetColor(QColor("#c0c0c0"));
      window.CodeGrid->SetFixedColor(QColor("#00ffff"));
      window.CodeGrid->SetGridFont(font);
      window.CodeGrid->SetFontColor(QColor("#800000"));
      window.CodeGrid->setFocus();
      window.Edit->trigger();  // F4: editing on
      window.CommPort().SetBaudRate(br115200);
      window.CommPort().SetParity(paEven);
      window.CommPort().SetDeviceName("/dev/pts/77");
      window.CommPort().SetOperationTimeout(7);
      window.AdapterSettings.kind = IcpAdapterKind::kArduinoIsp;
      window.AdapterSettings.wiring.avr =
          *ParseWiring("CLOCK=!DTR DATAOUT=RTS", DefaultWiring(IcpProtocol::kAvr));
      window.AdapterSettings.ftdi = {0xFF, 100000};
      window.Splitter1->setSizes({300, window.Splitter1->width() - 300 - window.Splitter1->handleWidth()});
      QVERIFY(window.close());
    }
    QVERIFY(QFile::exists(config.SettingsFile()));
    QSettings ini(config.SettingsFile(), QSettings::IniFormat);
    QCOMPARE(ini.value("TfrmMain/EEPROMGrid_ViewMode").toString(), QString("vmASCII"));
    QCOMPARE(ini.value("TfrmMain/CommPort_BaudRate").toString(), QString("br115200"));
    QCOMPARE(ini.value("TfrmMain/CommPort_Timeout").toString(), QString("7"));
    const QStringList keys = ini.allKeys().filter(QRegularExpression("^TfrmMain/[A-Za-z0-9]+_"));
    QCOMPARE(ini.value("TfrmMain/CommPort_Adapter").toString(), QString("arduino-isp"));
    QCOMPARE(keys.size(), 35);  // the window's 31 and the wiring and FTDI settings' 4
    QCOMPARE(ini.value("TfrmMain/CommPort_WiringAvr").toString(),
             QString("VPP=!TXD CLOCK=!DTR DATAOUT=RTS DATAIN=CTS POWER=-"));
    const QStringList leftovers = QDir(QFileInfo(config.SettingsFile()).path()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList{"zembrix.ini"});  // no temporary file left beside it

    TfrmMain again;
    again.show();
    QVERIFY(messages.shown.empty());
    QCOMPARE(again.EEPROMGrid->GetDataSize(), DataSize::dsWord);
    QVERIFY(again.AdapterSettings.kind == IcpAdapterKind::kArduinoIsp);
    QVERIFY(again.AdapterSettings.wiring.avr ==
            *ParseWiring("CLOCK=!DTR DATAOUT=RTS", DefaultWiring(IcpProtocol::kAvr)));
    QCOMPARE(int(again.AdapterSettings.ftdi.inverted_lines), 0xFF);
    QCOMPARE(again.AdapterSettings.ftdi.bit_clock_hz, 100000);
    QCOMPARE(again.EEPROMGrid->ViewMode(), TViewMode::vmASCII);
    QVERIFY(again.ViewHEX->isChecked());  // the toolbar shows the "Data" grid
    QVERIFY(again.Size8->isChecked());
    QVERIFY(again.Edit->isChecked());
    QVERIFY(again.CodeGrid->Options().testFlag(goEditing));
    QCOMPARE(again.CodeGrid->GridColCount(), 8);
    QCOMPARE(again.CodeGrid->DefaultColWidth(), 25);
    QCOMPARE(again.CodeGrid->ColWidth(0), 40);
    QCOMPARE(again.CodeGrid->ColWidth(1), 25);
    QCOMPARE(again.CodeGrid->DefaultRowHeight(), 18);
    QCOMPARE(again.CodeGrid->RowHeight(0), 18);
    QCOMPARE(again.CodeGrid->Color(), QColor("#c0c0c0"));
    QCOMPARE(again.CodeGrid->FixedColor(), QColor("#00ffff"));
    QCOMPARE(again.CodeGrid->font().family(), font.family());
    QCOMPARE(again.CodeGrid->font().pointSize(), 13);
    QCOMPARE(again.CodeGrid->FontColor(), QColor("#800000"));
    QCOMPARE(again.Splitter1->sizes().value(0), 300);
    QCOMPARE(again.StatusPanel1->text(),
             QString("/dev/pts/77/115200/Even/1/8  Flow control: Zembrix (CTS,DTR). Port close"));
    QCOMPARE(again.CodeGrid->DataCount(), 256);  // the images themselves are not kept
  }

  void RecentFilesAndDialogNamesComeBack() {
    test::ScratchConfig config;
    test::FileDialogScript dialogs;
    test::MessageRecorder messages;
    QTemporaryDir files;
    const QString a = files.filePath("a.bin");
    const QString b = files.filePath("b.hex");
    {
      TfrmMain window;
      window.show();
      dialogs.answers.push_back(FileDialogResult{a, 0, {}});
      window.SaveFile->trigger();
      dialogs.answers.push_back(FileDialogResult{b, 0, {}});
      window.SaveFile->trigger();
      QVERIFY(messages.shown.empty());
      QVERIFY(window.close());
    }
    TfrmMain again;
    again.show();
    QCOMPARE(again.MRUManager().Entries(),
             (std::vector<RecentFiles::Entry>{{b.toStdString(), 0}, {a.toStdString(), 1}}));
    again.SaveFile->trigger();
    QCOMPARE(dialogs.asked.back().proposed_name, QString());  // replaced by the (empty) current file name
    QVERIFY(again.windowTitle() == "Zembrix: New");
  }

  void MalformedValueStopsTheRestoreWithAMessage() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    QDir().mkpath(QFileInfo(config.SettingsFile()).path());
    {
      QSettings ini(config.SettingsFile(), QSettings::IniFormat);
      ini.setValue("TfrmMain/CodeGrid_DataSize", "dsWord");
      ini.setValue("TfrmMain/CodeGrid_GridColCount", "many");
      ini.setValue("TfrmMain/CodeGrid_ViewMode", "vmBIN");
    }
    TfrmMain window;
    window.show();
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QVERIFY(messages.LastText().contains("CodeGrid_GridColCount"));
    QCOMPARE(window.CodeGrid->GetDataSize(), DataSize::dsWord);  // read before the bad value
    QCOMPARE(window.CodeGrid->GridColCount(), 16);
    QCOMPARE(window.CodeGrid->ViewMode(), TViewMode::vmHEX);  // after it: not reached
    QVERIFY(window.Size16->isChecked());
  }

  // A number beyond what the window can use (a damaged or hand-edited file) leaves its setting at the
  // default instead of a window that never shows; the restore goes on, and the stored text stays.
  void OutOfRangeNumbersKeepTheirDefaultAndTheirText() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    QDir().mkpath(QFileInfo(config.SettingsFile()).path());
    const QStringList keys = {"CodeGrid_GridColCount", "EEPROMGrid_DefaultColWidth",
                              "CodeGrid_DefaultRowHeight", "CodeGrid_FixColWidth", "Panel1_Width"};
    {
      QSettings ini(config.SettingsFile(), QSettings::IniFormat);
      for (const QString& key : keys) ini.setValue("TfrmMain/" + key, "2147483647");
      ini.setValue("TfrmMain/EEPROMGrid_GridColCount", "-5");
      ini.setValue("TfrmMain/CodeGrid_Font",
                   "#000000 DejaVu Sans Mono,2000000,-1,5,400,0,0,0,0,0,0,0,0,0,0,1");
      ini.setValue("TfrmMain/CodeGrid_ViewMode", "vmBIN");
    }
    {
      TfrmMain window;
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QCOMPARE(messages.shown.size(), std::size_t{1});
      for (const QString& key : keys)
        QVERIFY2(messages.LastText().contains(key + "=2147483647"), qPrintable(key));
      QVERIFY(messages.LastText().contains("EEPROMGrid_GridColCount=-5, outside 1 to 256"));
      QVERIFY(messages.LastText().contains("CodeGrid_Font"));
      QCOMPARE(window.CodeGrid->GridColCount(), 16);
      QCOMPARE(window.EEPROMGrid->GridColCount(), 16);
      QVERIFY(window.CodeGrid->font().pointSize() < 100);
      QCOMPARE(window.CodeGrid->ViewMode(), TViewMode::vmBIN);  // read after them
      QVERIFY(window.close());
    }
    QSettings ini(config.SettingsFile(), QSettings::IniFormat);
    for (const QString& key : keys) QCOMPARE(ini.value("TfrmMain/" + key).toString(), QString("2147483647"));
    QCOMPARE(ini.value("TfrmMain/EEPROMGrid_GridColCount").toString(), QString("-5"));
  }

  // A settings file that is a FIFO, or far larger than any settings file, would block the start or fill
  // memory: it is refused with a message, and left as it is when the window closes.
  void ASettingsFileThatIsNoFileIsRefusedAndLeftAlone() {
    for (const bool fifo : {true, false}) {
      test::ScratchConfig config;
      test::MessageRecorder messages;
      QDir().mkpath(QFileInfo(config.SettingsFile()).path());
      const QByteArray path = QFile::encodeName(config.SettingsFile());
      if (fifo) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
      } else {
        QFile file(config.SettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64{3} << 30));  // sparse
      }
      {
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!messages.shown.empty());
        QVERIFY2(
            messages.LastText().contains(fifo ? "is not a regular file" : "is larger than any such file"),
            qPrintable(messages.LastText()));
        QVERIFY(window.close());
      }
      const QFileInfo after(config.SettingsFile());
      QCOMPARE(after.isFile(), !fifo);
      if (!fifo) QCOMPARE(after.size(), qint64{3} << 30);
    }
  }

  // What the stopped restore did not read is written back as it was stored, not as the design value; a
  // setting the user changed afterwards is saved as changed.
  void UnreadKeysKeepTheirStoredText() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    QDir().mkpath(QFileInfo(config.SettingsFile()).path());
    {
      QSettings ini(config.SettingsFile(), QSettings::IniFormat);
      ini.setValue("TfrmMain/CommPort_BaudRate", "br999");
      ini.setValue("TfrmMain/CommPort_DeviceName", "/dev/ttyUSB3");
      ini.setValue("TfrmMain/CodeGrid_ViewMode", "vmBIN");
      ini.setValue("TfrmMain/EEPROMGrid_ViewMode", "vmBIN");
    }
    {
      TfrmMain window;
      window.show();
      QCOMPARE(messages.shown.size(), std::size_t{1});
      QCOMPARE(window.CommPort().DeviceName(), std::string("Com1"));  // not reached
      window.EEPROMGrid->SetViewMode(TViewMode::vmASCII);
      QVERIFY(window.close());
    }
    QSettings ini(config.SettingsFile(), QSettings::IniFormat);
    QCOMPARE(ini.value("TfrmMain/CommPort_BaudRate").toString(), QString("br999"));
    QCOMPARE(ini.value("TfrmMain/CommPort_DeviceName").toString(), QString("/dev/ttyUSB3"));
    QCOMPARE(ini.value("TfrmMain/CodeGrid_ViewMode").toString(), QString("vmBIN"));
    QCOMPARE(ini.value("TfrmMain/EEPROMGrid_ViewMode").toString(), QString("vmASCII"));
    QCOMPARE(ini.value("TfrmMain/CommPort_Parity").toString(), QString("paNone"));  // absent: saved
  }

  void TheRememberedDeviceIsReopened() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    for (const QString& remembered : {QString("ZxTestChip"), QString("NoSuchChip")}) {
      {
        TfrmMain writer;
        writer.WriteSetting("DefaultDevice", remembered);
      }
      TfrmMain window;
      QMenu* avr = window.DeviceMenu()->addMenu("AVR");
      avr->setObjectName("mnAVR");
      QAction* entry = avr->addAction("ZxTestChip");
      entry->setObjectName("ZxTestChip");
      QStringList opened;
      QObject::connect(entry, &QAction::triggered, &window, [&] { opened << entry->objectName(); });
      window.show();
      // The remembered device follows the window's first frame.
      QTRY_VERIFY(window.StartFinished());
      QCOMPARE(opened, remembered == "ZxTestChip" ? QStringList{"ZxTestChip"} : QStringList{});
      QVERIFY(messages.shown.empty());
    }
  }

  void AnUnwritableStoreIsReportedAndTheWindowStillCloses() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    QFile blocker(config.Dir() + "/zembrix");  // a file where the settings folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmMain window;
    window.show();
    QVERIFY(window.close());
    QVERIFY(!messages.shown.empty());
    QVERIFY(messages.shown[0].text.startsWith("Cannot write the settings file"));
  }

  void AWindowNeverShownWritesNothing() {
    test::ScratchConfig config;
    { TfrmMain window; }
    QVERIFY(!QFile::exists(config.SettingsFile()));
  }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
