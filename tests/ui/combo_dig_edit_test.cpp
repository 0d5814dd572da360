// TComboDigEdit as typed into: the keystroke filter, the H/D button and Alt+Down, clamping, leaving the
// field, and text that arrives unfiltered.
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "image/conversion_errors.h"
#include "ui/combo_dig_edit.h"
#include "ui_test_support.h"

using namespace zembrix;

namespace {

// Two fields in a shown window, so that focus can leave the first.
struct TwoFields {
  QWidget window;
  TComboDigEdit* field = new TComboDigEdit(&window);
  TComboDigEdit* other = new TComboDigEdit(&window);
  TwoFields() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
    field->setFocus();
  }
  void TypeAtEnd(const QString& keys) {
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, keys);
  }
};

}  // namespace

class ComboDigEditTest : public QObject {
  Q_OBJECT

 private slots:
  void ButtonAndAltDownSwitchTheNotation() {
    TwoFields f;
    QCOMPARE(f.field->text(), QString("0"));
    QCOMPARE(f.field->ButtonPictureName(), QString("BM_HEX"));
    QTest::mouseClick(f.field->Button(), Qt::LeftButton);
    QCOMPARE(f.field->text(), QString("0"));
    QCOMPARE(f.field->ButtonPictureName(), QString("BM_DEC"));
    QCOMPARE(f.field->Notation(), TNotation::ntDEC);
    f.field->SetNotation(TNotation::ntHEX);
    f.field->SetValue(255);
    QCOMPARE(f.field->text(), QString("FF"));
    QTest::keyClick(f.field, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f.field->text(), QString("255"));
    QTest::keyClick(f.field, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f.field->text(), QString("FF"));
    QCOMPARE(f.field->Value(), 255);
  }

  void ValueIsClampedToMaxValue() {
    TComboDigEdit field;
    field.SetMaxValue(65535);
    field.SetValue(70000);
    QCOMPARE(field.Value(), 65535);
    field.SetMaxValue(100);
    QCOMPARE(field.Value(), 100);
    QCOMPARE(field.text(), QString("64"));
  }

  void KeystrokeFilter_data() {
    QTest::addColumn<int>("max_value");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("result");
    QTest::newRow("four hex digits fit 65535") << 65535 << false << "FFF"
                                               << "FF"
                                               << "FFFF";
    QTest::newRow("leading zero counts") << 65535 << false << "0FF"
                                         << "FF"
                                         << "0FFF";
    QTest::newRow("seven digits over 16777216") << 16777216 << false << ""
                                                << "FFFFFFF"
                                                << "FFFFFF";
    QTest::newRow("lower case becomes upper") << 65535 << false << ""
                                              << "a1b"
                                              << "A1B";
    QTest::newRow("non-hex dropped") << 65535 << false << "1"
                                     << "g-x 2"
                                     << "12";
    QTest::newRow("letters dropped in decimal") << 65535 << true << "1"
                                                << "a2"
                                                << "12";
    QTest::newRow("five decimal digits at most") << 65535 << true << ""
                                                 << "655359"
                                                 << "65535";
    QTest::newRow("decimal value above max") << 65535 << true << "6553"
                                             << "6"
                                             << "6553";
    QTest::newRow("hex above 7FFFFFFF refused") << 2147483647 << false << "8000000"
                                                << "0"
                                                << "8000000";
  }

  void KeystrokeFilter() {
    QFETCH(int, max_value);
    QFETCH(bool, decimal);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, result);
    TwoFields f;
    f.field->SetMaxValue(max_value);
    f.field->SetNotation(decimal ? TNotation::ntDEC : TNotation::ntHEX);
    f.field->setText(start);
    f.TypeAtEnd(keys);
    QCOMPARE(f.field->text(), result);
  }

  void TypingReplacesTheSelection() {
    TwoFields f;
    f.field->setText("1234");
    f.field->setSelection(1, 2);  // "23"
    QTest::keyClick(f.field, Qt::Key_9);
    QCOMPARE(f.field->text(), QString("194"));
  }

  void LeavingAnEmptyFieldShowsZero() {
    TwoFields f;
    int exits = 0;
    QObject::connect(f.field, &TComboDigEdit::Exited, [&] { ++exits; });
    f.field->setText("12");
    f.field->selectAll();
    QTest::keyClick(f.field, Qt::Key_Backspace);
    QCOMPARE(f.field->text(), QString());
    f.other->setFocus();
    QCOMPARE(f.field->text(), QString("0"));
    QCOMPARE(f.field->Value(), 0);
    QCOMPARE(exits, 1);
  }

  void UnfilteredTextIsRefusedWhenConverted() {
    test::MessageRecorder messages;
    TComboDigEdit field;
    field.SetValue(5);
    field.setText("XYZ");  // as pasted
    QCOMPARE(messages.LastText(), QString("'$XYZ' is not a valid integer value"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, field.Value());
    field.setText("7");
    QCOMPARE(field.Value(), 7);
  }

  void OwnerSeesKeysBeforeTheFilter() {
    TwoFields f;
    QList<int> keys;
    QObject::connect(f.field, &TComboDigEdit::KeyPressed, [&](int key) { keys << key; });
    QTest::keyClick(f.field, Qt::Key_G);
    QTest::keyClick(f.field, Qt::Key_Return);
    QCOMPARE(keys, (QList<int>{Qt::Key_G, Qt::Key_Return}));
    QCOMPARE(f.field->text(), QString("0"));
  }
};

QTEST_MAIN(ComboDigEditTest)
#include "combo_dig_edit_test.moc"
