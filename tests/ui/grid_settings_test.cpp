// The grid settings dialog: loading from a grid, the 256-column limit, "Apply" with its fallback to 8
// columns and its "Error" box, and the font and colour buttons.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "ui/grid_settings_dialog.h"
#include "ui/hex_grid.h"
#include "ui_test_support.h"

using namespace zembrix;

namespace {

struct Dialog {
  test::MessageRecorder messages;
  ImageDocument document;
  THexGrid grid{document};
  TfrmGridSettings dialog;
  Dialog() {
    grid.SetGridColCount(16);
    grid.SetDefaultColWidth(30);
    grid.SetDefaultRowHeight(15);
    grid.SetFixColWidth(30);
    grid.SetOptions(goRangeSelect | goRowSizing | goColSizing | goThumbTracking);
    dialog.LoadFromGrid(&grid);
    dialog.show();
  }
  void Type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
};

}  // namespace

class GridSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void LoadsTheGridsValues() {
    Dialog d;
    QCOMPARE(d.dialog.windowTitle(), QString::fromUtf8("Настройка "));
    QCOMPARE(d.dialog.edColCount->text(), QString("16"));
    QCOMPARE(d.dialog.edFixColW->text(), QString("30"));
    QCOMPARE(d.dialog.edDefColW->text(), QString("30"));
    QCOMPARE(d.dialog.edFixRowH->text(), QString("15"));
    QCOMPARE(d.dialog.edDefRowH->text(), QString("15"));
    QCOMPARE(d.dialog.edFont->text(), d.grid.font().family());
    QVERIFY(!d.dialog.cbVertD->isChecked() && !d.dialog.cbHorA->isChecked());
    QCOMPARE(d.dialog.SwatchColor(), d.grid.Color());
  }

  void ColumnCountIsLimitedTo256() {
    Dialog d;
    d.Type(d.dialog.edColCount, "300");
    QCOMPARE(d.dialog.edColCount->text(), QString("256"));
    d.dialog.BitBtn3->click();
    QCOMPARE(d.grid.GridColCount(), 256);
    QVERIFY(d.dialog.isVisible());  // stays open for more tries
    d.Type(d.dialog.edColCount, "");
    d.dialog.BitBtn3->click();
    QCOMPARE(d.grid.GridColCount(), 8);
    QVERIFY(d.messages.shown.empty());
  }

  void ApplyStopsAtABadSizeWithAnErrorBox() {
    Dialog d;
    d.dialog.pick_color = [](const QColor&) { return std::optional<QColor>(QColor("#ff8000")); };
    d.dialog.sbtColorClick();
    d.dialog.cbVertD->setChecked(true);
    d.Type(d.dialog.edColCount, "4");
    d.Type(d.dialog.edDefColW, "40");
    d.Type(d.dialog.edFixColW, "50");
    d.Type(d.dialog.edDefRowH, "");
    d.Type(d.dialog.edFixRowH, "22");
    d.dialog.BitBtn3->click();
    QCOMPARE(d.messages.shown.size(), std::size_t{1});
    QCOMPARE(d.messages.shown[0].title, QString("Error"));
    QCOMPARE(d.messages.shown[0].text, QString("'' is not a valid integer value"));
    QCOMPARE(d.grid.Color(), QColor("#ff8000"));
    QVERIFY(d.grid.Options().testFlag(goVertLine));
    QVERIFY(d.grid.Options().testFlag(goRangeSelect));  // other options untouched
    QCOMPARE(d.grid.GridColCount(), 4);
    QCOMPARE(d.grid.DefaultColWidth(), 40);
    QCOMPARE(d.grid.ColWidth(0), 50);
    QCOMPARE(d.grid.ColWidth(1), 40);
    QCOMPARE(d.grid.DefaultRowHeight(), 15);  // not reached
    QCOMPARE(d.grid.RowHeight(0), 15);
  }

  void CancelledColourDialogKeepsTheSwatch() {
    Dialog d;
    const QColor before = d.dialog.FixSwatchColor();
    d.dialog.pick_color = [](const QColor&) { return std::optional<QColor>(); };
    d.dialog.sbtFixColorClick();
    QCOMPARE(d.dialog.FixSwatchColor(), before);
    d.dialog.BitBtn2->click();  // "Close" applies nothing
    QCOMPARE(d.grid.FixedColor(), before);
  }

  void FontButtonShowsNameAndSize() {
    Dialog d;
    QFont chosen("DejaVu Serif");
    chosen.setPointSize(14);
    d.dialog.pick_font = [&](const QFont&) { return std::optional<QFont>(chosen); };
    d.dialog.sbtFontClick();
    QCOMPARE(d.dialog.edFont->text(), QString("DejaVu Serif,  14 pt"));
    d.dialog.BitBtn3->click();
    QCOMPARE(d.grid.font().family(), QString("DejaVu Serif"));
  }
};

QTEST_MAIN(GridSettingsTest)
#include "grid_settings_test.moc"
