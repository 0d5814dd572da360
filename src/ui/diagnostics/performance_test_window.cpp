// The performance counter test window: the design's fixed layout, and the Start button.
#include "ui/diagnostics/performance_test_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "text/translate.h"
#include "ui/message_seam.h"
#include "ui/window_font.h"

namespace zembrix {

TfrmPerfomanceTest::TfrmPerfomanceTest(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPerfomanceTest");
  setWindowTitle(tr("Perfomance Counter Test"));
  setFont(WindowFont());
  move(178, 239);
  resize(452, 272);
  setModal(true);

  // Label, field and unit in rows of a grid, so that no text is cut whatever the font; the results are
  // read-only rather than disabled, so that they read in full contrast and can be selected and copied.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  int row = 0;
  auto field = [&](const char* label, const char* name, const char* unit, bool output) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMinimumWidth(120);
    edit->setReadOnly(output);
    if (output) edit->setAlignment(Qt::AlignRight);
    grid->addWidget(new QLabel(tr(label), this), row, 0, Qt::AlignRight);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(tr(unit), this), row, 2);
    ++row;
    return edit;
  };
  edLoopCount = field(TrMark("Loop count:"), "edLoopCount", TrMark("rounds"), false);
  edLoopCount->setText("1000");
  edCurFr = field(TrMark("Current frequency:"), "edCurFr", TrMark("counts per second"), true);
  edStart = field(TrMark("Starting value:"), "edStart", TrMark("counts"), true);
  edEnd = field(TrMark("End value:"), "edEnd", TrMark("counts"), true);
  edTime = field(TrMark("Time by method1 (us):"), "edTime", TrMark("\u00b5s (performance counter)"), true);
  edTime2 = field(TrMark("Time by method2 (us):"), "edTime2", TrMark("\u00b5s (time stamp counter)"), true);
  edCPUspeed = field(TrMark("CPU speed:"), "edCPUspeed", "MHz", true);
  BitBtn1 = new QPushButton(tr("Start"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { RunShowingErrors(this, [this] { BitBtn1Click(); }); });
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"), this);
  BitBtn2->setObjectName("BitBtn2");
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
}

void TfrmPerfomanceTest::BitBtn1Click() {
  const std::int32_t loop_count = ParseLoopCount(edLoopCount->text().toStdString());
  const PerformanceTexts texts = FormatPerformanceReadings(Measure(loop_count));
  edCurFr->setText(QString::fromStdString(texts.current_frequency));
  edStart->setText(QString::fromStdString(texts.start_value));
  edEnd->setText(QString::fromStdString(texts.end_value));
  edTime->setText(QString::fromStdString(texts.time_method1));
  edTime2->setText(QString::fromStdString(texts.time_method2));
  edCPUspeed->setText(QString::fromStdString(texts.cpu_speed));
}

}  // namespace zembrix
