// The performance counter test window: the design's fixed layout, and the Start button.
#include "ui/diagnostics/performance_test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "ui/message_seam.h"
#include "ui/window_font.h"

namespace zembrix {

TfrmPerfomanceTest::TfrmPerfomanceTest(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPerfomanceTest");
  setWindowTitle("Perfomance Counter Test");
  setFont(WindowFont());
  setGeometry(178, 239, 452, 272);
  setModal(true);

  auto label = [this](const char* text, int x, int y) {
    auto* l = new QLabel(text, this);
    l->move(x, y);
    return l;
  };
  auto field = [this](const char* name, int x, int y, bool output) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(x, y, 99, 21);
    edit->setEnabled(!output);  // the outputs are read, not typed
    return edit;
  };
  label("Loop count:", 56, 6);
  edLoopCount = field("edLoopCount", 120, 2, false);
  edLoopCount->setText("1000");
  label("Current frequency:", 28, 40);
  edCurFr = field("edCurFr", 120, 34, true);
  label("Starting value:", 48, 66);
  edStart = field("edStart", 120, 60, true);
  label("End value:", 66, 92);
  edEnd = field("edEnd", 120, 86, true);
  label("Time by method1 (us):", 14, 118);
  edTime = field("edTime", 120, 112, true);
  label("Time by method2 (us):", 224, 116);
  edTime2 = field("edTime2", 330, 112, true);
  label("CPU speed:", 270, 142);
  edCPUspeed = field("edCPUspeed", 330, 136, true);

  BitBtn1 = new QPushButton("Start", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(84, 214, 83, 27);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { BitBtn1Click(); }); });
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "Close", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setGeometry(180, 214, 83, 27);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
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
