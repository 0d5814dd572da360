// The main window as the user first meets it: caption, tabs, status panels, toolbar, menus and shortcuts,
// the tab switch, the Edit toggle, "To fit", the About box and leaving with unsaved changes.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "ui/about_dialog.h"
#include "ui/combo_dig_edit.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace zembrix;

namespace {

// A caption as it reads, without its mnemonic mark.
QString Plain(QString text) {
  text.replace("&&", QChar(1));
  text.remove('&');
  return text.replace(QChar(1), '&');
}

QStringList MenuTexts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions) texts << (action->isSeparator() ? QString("-") : Plain(action->text()));
  return texts;
}

// Every entry of the menu and of its submenus has a mnemonic of its own in its menu; the problems found.
QStringList MnemonicProblems(const QList<QAction*>& actions, const QString& where) {
  QStringList problems;
  QSet<QChar> taken;
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    const qsizetype mark = text.indexOf(QRegularExpression("&[^&]"));
    if (mark < 0) problems << where + " > " + text + ": no mnemonic";
    // The catalogue's chips may have to share one (27128 and 27512 have the same digits).
    else if (taken.contains(text[mark + 1].toLower()) && !where.contains("Device selection"))
      problems << where + " > " + text + ": mnemonic taken";
    else
      taken.insert(text[mark + 1].toLower());
    if (action->menu() != nullptr)
      problems += MnemonicProblems(action->menu()->actions(), where + " > " + Plain(text));
  }
  return problems;
}

// Resizes a grid until its client area has the wanted width (the scroll bar may come and go).
void SetClientWidth(THexGrid* grid, int width) {
  for (int i = 0; i < 4 && grid->ClientWidth() != width; ++i)
    grid->resize(grid->width() + width - grid->ClientWidth(), grid->height());
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void FirstStartShowsTheDesignState() {
    test::ScratchConfig config;
    TfrmMain window;
    window.show();
    QCOMPARE(window.windowTitle(), QString("Zembrix: New"));
    QCOMPARE(window.PageControl1->currentWidget(), window.CodeGrid);
    QCOMPARE(window.PageControl1->tabText(0), QString("Data"));
    QCOMPARE(window.PageControl1->tabText(1), QString("EEPROM memory"));
    QVERIFY(!window.PageControl1->isTabVisible(1));
    QCOMPARE(window.PageControl->currentWidget(), window.tsEditing);
    QCOMPARE(window.PageControl->tabText(0), QString("Data edit"));
    QCOMPARE(window.PageControl->tabText(1), QString("Device"));
    QCOMPARE(window.ActiveGrid(), window.CodeGrid);
    QCOMPARE(window.StatusPanel0->text(), QString("Size: 256 bytes"));
    QCOMPARE(window.StatusPanel1->text(),
             QString("Com1/9600/None/1/8  Flow control: Zembrix (CTS,DTR). Port close"));
    QVERIFY(window.ViewHEX->isChecked());
    QVERIFY(window.Size8->isChecked());
    QVERIFY(!window.Edit->isChecked());
    QCOMPARE(window.CodeGrid->GridColCount(), 16);
    QCOMPARE(window.CodeGrid->DataCount(), 256);
    QCOMPARE(window.CodeGrid->RowCount(), 17);
    QCOMPARE(window.CodeGrid->Image().GetByte(255), 0xFF);
    QCOMPARE(window.cbCRC->count(), 7);
    QCOMPARE(window.cbCRC->itemText(0), QString("CRC-16 standart"));
    QCOMPARE(window.cbCRC->currentIndex(), -1);
    QVERIFY(window.rgRangeSelection->isChecked());
    QCOMPARE(window.edEnd->text(), QString("FF"));
    QCOMPARE(window.edCount->text(), QString("100"));
    QVERIFY(!QFile::exists(config.SettingsFile()));  // nothing written before leaving
  }

  void MenusToolbarAndShortcutsAreInDesignOrder() {
    test::ScratchConfig config;
    TfrmMain window;
    // The catalogue's menu and the icons come once the first frame is drawn.
    window.show();
    QTRY_VERIFY(window.StartFinished());
    QStringList top;
    for (QAction* action : window.menuBar()->actions()) top << Plain(action->text());
    // Alt and a letter opens each menu, a letter then picks each entry, also below "Device selection".
    const QStringList mnemonic_problems = MnemonicProblems(window.menuBar()->actions(), "menu bar");
    QVERIFY2(mnemonic_problems.isEmpty(), qPrintable(mnemonic_problems.join("; ")));
    QCOMPARE(top, (QStringList{"File", "Edit", "Settings", "Device selection", "About"}));
    // The recent files go in between the two separators (the second one shows only with them).
    QCOMPARE(MenuTexts(window.mnFile->actions()),
             (QStringList{"New", "Open file", "Save", "Save file", "-", "-", "Exit"}));
    QCOMPARE(MenuTexts(window.mnEdit->actions()),
             (QStringList{"Undo", "Redo", "-", "Select all", "-", "Go to", "Search", "Find next"}));
    QCOMPARE(MenuTexts(window.mnSettings->actions()),
             (QStringList{"Grid settings", "Comm port settings ", "Perfomance Counter Test"}));
    // "Device close" comes first; the entries of the shipped catalogue follow it.
    QCOMPARE(MenuTexts(window.mnDevices->actions()).mid(0, 1), QStringList{"Device close"});
    QVERIFY(window.mnDevices->actions().size() > 1);
    QCOMPARE(MenuTexts(window.PopupMenu1->actions()), (QStringList{"Grid settings", "Go to", "Search"}));
    const std::pair<QAction*, QKeySequence> shortcuts[] = {
        {window.OpenFile, Qt::Key_F3},
        {window.SaveFile, Qt::Key_F9},
        {window.Edit, Qt::Key_F4},
        {window.GridSettings, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)},
        {window.CommPortSettings, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
        {window.DeviceClose, Qt::Key_F10},
        {window.GotoAddr, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {window.Search, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {window.NewFile, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {window.Save, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {window.Exit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {window.Undo, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {window.Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {window.SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& [action, key] : shortcuts) QCOMPARE(action->shortcut(), key);
    // The desktop keys come beside the function keys.
    QVERIFY(window.OpenFile->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_O)));
    QVERIFY(window.SaveFile->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    QStringList toolbar;
    for (QAction* action : window.ToolBar1->actions())
      if (!action->text().isEmpty()) toolbar << Plain(action->text());
    QCOMPARE(toolbar, (QStringList{"BIN", "HEX", "DEC", "ASCII", "8 bit", "16 bit", "To fit", "Edit", "Go to",
                                   "Search"}));
    for (QAction* action : {window.OpenFile, window.SaveFile, window.Exit, window.Edit, window.GridSettings,
                            window.CommPortSettings, window.GotoAddr, window.Search, window.ToFit})
      QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
  }

  void ViewAndSizeButtonsAreExclusiveAndActOnTheActiveGrid() {
    test::ScratchConfig config;
    TfrmMain window;
    window.show();
    window.ViewBIN->trigger();
    QVERIFY(window.ViewBIN->isChecked() && !window.ViewHEX->isChecked());
    QCOMPARE(window.CodeGrid->ViewMode(), TViewMode::vmBIN);
    window.Size16->trigger();
    QVERIFY(window.Size16->isChecked() && !window.Size8->isChecked());
    QCOMPARE(window.CodeGrid->GetDataSize(), DataSize::dsWord);
    QCOMPARE(window.CodeGrid->RowCount(), 9);
    // The range fields and the status bar keep what they showed.
    QCOMPARE(window.edEnd->text(), QString("FF"));
    QCOMPARE(window.StatusPanel0->text(), QString("Size: 256 bytes"));
    QCOMPARE(window.EEPROMGrid->ViewMode(), TViewMode::vmHEX);
  }

  void SwitchingTabsFollowsTheShownGrid() {
    test::ScratchConfig config;
    TfrmMain window;
    window.show();
    window.EEPROMGrid->SetDataCount(64);
    window.EEPROMGrid->SetViewMode(TViewMode::vmDEC);
    window.SetEepromTab(true, "EEPROM memory");
    window.PageControl1->setCurrentIndex(1);
    QCOMPARE(window.ActiveGrid(), window.EEPROMGrid);
    QCOMPARE(window.StatusPanel0->text(), QString("Size: 64 bytes"));
    QCOMPARE(window.edBegin->text(), QString("0"));
    QCOMPARE(window.edEnd->text(), QString("3F"));
    QCOMPARE(window.edCount->text(), QString("40"));
    QVERIFY(window.ViewDEC->isChecked());
    window.PageControl1->setCurrentIndex(0);
    QCOMPARE(window.ActiveGrid(), window.CodeGrid);
    QCOMPARE(window.StatusPanel0->text(), QString("Size: 256 bytes"));
    QVERIFY(window.ViewHEX->isChecked());
  }

  void F4TwiceRestoresTheGridOptions() {
    test::ScratchConfig config;
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.CodeGrid->setFocus();
    const GridOptions before = window.CodeGrid->Options();
    QTest::keyClick(&window, Qt::Key_F4);
    QVERIFY(window.CodeGrid->Options().testFlags(goEditing | goAlwaysShowEditor));
    QVERIFY(window.Edit->isChecked());
    QVERIFY(window.CodeGrid->EditorMode());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QCOMPARE(window.CodeGrid->Options(), before);
    QVERIFY(!window.Edit->isChecked());
    QVERIFY(!window.CodeGrid->EditorMode());
  }

  void ToFitSharesTheClientWidthAmongTheColumns() {
    test::ScratchConfig config;
    TfrmMain window;
    window.show();
    THexGrid* grid = window.CodeGrid;
    SetClientWidth(grid, 369);
    QCOMPARE(grid->ClientWidth(), 369);
    window.ToFit->trigger();
    // The stored address column width stays 30; the share comes from the width the column is painted
    // with, which is wider wherever a six-digit label needs more than 30 px (then less than 20 px each).
    QCOMPARE(grid->ColWidth(0), 30);
    const int share = (369 - grid->AddressColumnWidth() - 10) / 16;
    for (int col = 1; col <= 16; ++col) QCOMPARE(grid->ColWidth(col), share);
    QCOMPARE(grid->DefaultColWidth(), share);
  }

  void AboutBoxHasItsDesign() {
    TfrmAbout about;
    QCOMPARE(about.windowTitle(), QString("About"));
    QCOMPARE(about.size(), QSize(480, 203));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains("Zembrix V2.0"));
    QVERIFY(texts.contains("2001.08.10"));
    auto* mail = about.findChild<QLabel*>("lbMail");
    QVERIFY(mail && mail->text().contains(TfrmAbout::ContactAddress()));
    QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
    const QImage image = about.grab().toImage();
    QCOMPARE(image.pixelColor(470, 0), QColor(0, 0, 255));
    QCOMPARE(image.pixelColor(470, image.height() - 1), QColor(0, 0, 0));
    auto* ok = about.findChild<QPushButton*>("bbOk");
    QVERIFY(ok);
    about.show();
    ok->click();
    QVERIFY(!about.isVisible());
  }

  void FailingPortSettingsShowTheirError() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    TfrmMain window;
    bool ran = false;
    window.OnCommPortSettings = [&] {
      ran = true;
      throw std::runtime_error("Port already assigned (open)");
    };
    window.CommPortSettings->trigger();
    QVERIFY(ran);
    QCOMPARE(messages.LastText(), QString("Port already assigned (open)"));
  }

  void LeavingWithUnsavedChangesAsksFirst() {
    test::ScratchConfig config;
    test::MessageRecorder messages;
    test::FileDialogScript dialogs;
    TfrmMain window;
    window.show();
    test::PutByte(*window.CodeGrid, 0, 0x12);
    messages.answers = {QMessageBox::Cancel};
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QVERIFY(messages.LastText().contains("\"Data\""));
    // Yes, then a cancelled save dialog: still not closed.
    messages.answers = {QMessageBox::Yes};
    QVERIFY(!window.close());
    QCOMPARE(dialogs.asked.size(), std::size_t{1});
    messages.answers = {QMessageBox::No};
    QVERIFY(window.close());
    QVERIFY(QFile::exists(config.SettingsFile()));
  }

  void DeviceFrameIsPlacedAndClosedOnTheDeviceTab() {
    test::ScratchConfig config;
    TfrmMain window;
    window.show();
    window.DeviceClose->trigger();  // nothing open: nothing happens
    QVERIFY(window.DeviceFrame() == nullptr);
    QString opened;
    window.OpenDevice = [&](const QString& name) {
      opened = name;
      window.PlaceDeviceFrame(new QLabel("frame"));
    };
    auto* entry = window.DeviceMenu()->addAction("AT90S2313");
    entry->setObjectName("AT90S2313");
    QObject::connect(entry, &QAction::triggered, &window,
                     [&] { window.DeviceOpenExecute(entry->objectName()); });
    entry->trigger();
    QCOMPARE(opened, QString("AT90S2313"));
    QVERIFY(window.DeviceFrame() != nullptr);
    QCOMPARE(window.PageControl->currentWidget(), window.tshDevice);
    QCOMPARE(window.ReadSetting("DefaultDevice"), QString("AT90S2313"));
    QTest::keyClick(&window, Qt::Key_F10);
    window.DeviceClose->trigger();
    QVERIFY(window.DeviceFrame() == nullptr);
    QCOMPARE(window.ReadSetting("DefaultDevice"), QString("AT90S2313"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
