// The window in Russian, as a user with LANGUAGE=ru meets it: the port dialog, the device page with an
// operation running, and the Open dialog of a word image speak the user's language (what stays in Latin
// letters is the names of lines, ports, chips and programs), and the dialogs' captions fit and keep their
// mnemonics. The process runs in the Russian catalogue from its start, so these journeys live apart from
// the C-locale ones.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "device_test_support.h"
#include "sim/programmer_board.h"
#include "text/translate.h"
#include "ui/devices/device_windows.h"
#include "ui/devices/in_progress_window.h"
#include "ui/devices/parameter_tree.h"
#include "ui/gettext_translator.h"
#include "ui/hex_grid.h"

using namespace zembrix;
using namespace zembrix::test;

namespace {

// The words in Latin letters that are names, not English: lines, ports, chips, programs, units.
const QSet<QString> kNames = {
    "Zembrix", "CTS", "DTR",  "RTS",   "TXD",   "RXD",  "DSR",    "DCD",     "RI",         "FTDI", "ICSP",
    "PIC16",   "AVR", "VPP",  "RESET", "USB",   "ISP",  "STK500", "Arduino", "ArduinoISP", "dev",  "ttyUSB",
    "ttyACM",  "sim", "Com1", "Com2",  "Com3",  "Com4", "bit",    "bang",    "FTDI",       "OK",   "EEPROM",
    "FLASH",   "HEX", "BIN",  "DEC",   "ASCII", "CRC",  "Test",   "TestAvr", "AVR"};

// The texts that read as English: a word of three or more Latin letters (and digits) that is no name.
QStringList EnglishIn(const QStringList& texts) {
  static const QRegularExpression word("[A-Za-z][A-Za-z0-9]{2,}");
  QStringList english;
  for (const QString& text : texts) {
    QString plain = text;
    plain.remove('&');
    for (auto match = word.globalMatch(plain); match.hasNext();) {
      if (kNames.contains(match.next().captured())) continue;
      english << text;
      break;
    }
  }
  return english;
}

// Every text a user reads on `root` and its children: labels, buttons, list items, column captions,
// tab captions, spin box words.
QStringList TextsOf(QWidget* root, const QList<QWidget*>& leave_out = {}) {
  QStringList texts;
  auto skipped = [&](QWidget* widget) {
    for (QWidget* out : leave_out)
      if (widget == out || out->isAncestorOf(widget)) return true;
    return !widget->isVisibleTo(root);
  };
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (skipped(widget)) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* list = qobject_cast<QComboBox*>(widget); list && !list->isEditable())
      for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    if (auto* table = qobject_cast<QTableWidget*>(widget))
      for (int i = 0; i < table->columnCount(); ++i) texts << table->horizontalHeaderItem(i)->text();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) texts << spin->specialValueText();
  }
  texts.removeAll(QString());
  return texts;
}

}  // namespace

class RussianWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("LANGUAGE", "ru");
    qputenv("LC_ALL", "C.UTF-8");
    StartTranslations();
    if (QString::fromUtf8(Tr("Cancel")) == "Cancel") QSKIP("the Russian catalogue is not built");
    InstallQtTranslations(QLocale(QLocale::Russian));
    QCoreApplication::installTranslator(&translator_);
  }

  // The port dialog: its labels, lists, captions and the hint about the adapters found are Russian, and
  // the wiring table's column captions are never cut.
  void ThePortDialogSpeaksRussianAndItsCaptionsFit() {
    DeviceWindowRig rig;
    rig.window->show();
    QStringList english;
    QStringList cut;
    ModalPoller dialog([&](QWidget* modal) {
      if (modal->objectName() != "frmPortSettings" || !english.isEmpty() || !cut.isEmpty()) return;
      english = EnglishIn(TextsOf(modal));
      if (auto* wiring = modal->findChild<QTableWidget*>("tbWiring")) {
        // The whole table in view, without scroll bars, and no caption shorter than its text.
        if (wiring->horizontalHeader()->length() > wiring->viewport()->width() ||
            wiring->verticalHeader()->length() > wiring->viewport()->height())
          cut << "the table";
        for (int i = 0; i < wiring->columnCount(); ++i)
          if (wiring->horizontalHeader()->sectionSize(i) < wiring->horizontalHeader()->sectionSizeHint(i))
            cut << wiring->horizontalHeaderItem(i)->text();
      }
      english << "";  // seen
      modal->close();
    });
    rig.window->CommPortSettings->trigger();
    QCOMPARE(dialog.seen, QStringList({"frmPortSettings"}));
    english.removeAll(QString());
    QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
  }

  // The device page with a Read running: the progress window's state, the page's own texts and the log
  // line of the finished operation are Russian; the catalogue's texts (the chip's areas and settings) stay
  // as the catalogue has them.
  void TheDevicePageAndTheProgressWindowSpeakRussian() {
    DeviceWindowRig rig;
    rig.window->show();
    rig.Open("TestAvr");
    TfrmDevice* frame = rig.Frame();
    QVERIFY(frame != nullptr);
    QStringList progress_texts;
    ModalPoller poller({}, [&](QWidget* shown) {
      if (auto* progress = qobject_cast<TfrmInProgress*>(shown); progress && progress_texts.isEmpty())
        progress_texts = TextsOf(progress) << progress->windowTitle();
    });
    frame->tbReadClick();
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.LastText()));
    QVERIFY(!progress_texts.isEmpty());
    QStringList english = EnglishIn(progress_texts);
    english += EnglishIn(
        TextsOf(frame, QList<QWidget*>{frame->trvParameters, frame->lsvAreas, frame->lblDeviceName}));
    for (QAction* action : frame->tlbButtons->actions())
      english += EnglishIn({action->text(), action->toolTip()});
    QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
    QVERIFY(!frame->memLog->toPlainText().isEmpty());
  }

  // The Open dialog of a word image: its byte-order choice is Russian and its mnemonic, which no other
  // control of the dialog takes, goes to it.
  void TheByteOrderChoiceKeepsAMnemonicOfItsOwn() {
    DeviceWindowRig rig;
    rig.window->show();
    rig.Open("TestAvr");
    QVERIFY(rig.window->CodeGrid->Image().IsWord());
    QString label_text, taken_by, focused;
    WhenFileDialogOpens([&](QFileDialog* dialog) {
      QLabel* label = nullptr;
      for (QLabel* each : dialog->findChildren<QLabel*>())
        if (each->buddy() != nullptr && each->buddy()->objectName() == "cbByteOrder") label = each;
      if (label != nullptr) {
        label_text = label->text();
        const QKeySequence mnemonic = QKeySequence::mnemonic(label_text);
        for (QWidget* other : dialog->findChildren<QWidget*>()) {
          QString text;
          if (auto* l = qobject_cast<QLabel*>(other); l && l != label) text = l->text();
          if (auto* b = qobject_cast<QAbstractButton*>(other)) text = b->text();
          if (!text.isEmpty() && other->isVisible() && QKeySequence::mnemonic(text) == mnemonic)
            taken_by = text;
        }
        QApplication::setActiveWindow(dialog);
        // A Cyrillic letter has no ASCII code for QTest::keyClick: the key goes with its text.
        QTest::sendKeyEvent(QTest::Click,
                            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog,
                            mnemonic[0].key(), QString(QChar(mnemonic[0].key())).toLower(), Qt::AltModifier);
        focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : "none";
      }
      dialog->reject();
    });
    rig.window->OpenFile->trigger();
    QTRY_VERIFY(!label_text.isEmpty());
    QVERIFY2(EnglishIn({label_text}).isEmpty(), qPrintable(label_text));
    QVERIFY2(taken_by.isEmpty(), qPrintable(label_text + " and " + taken_by));
    QCOMPARE(focused, QString("cbByteOrder"));
  }

 private:
  GettextTranslator translator_;
};

QTEST_MAIN(RussianWindowTest)
#include "russian_window_test.moc"
