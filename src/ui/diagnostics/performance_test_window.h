// TfrmPerfomanceTest: the diagnostic window that times the busy-wait loop for a chosen number of rounds
// with the system's high-resolution counter and with the processor's counter, and shows the counter
// values and the processor clock, so the user can judge the in-circuit delays on this machine.
#pragma once

#include <QDialog>

#include <functional>

#include "timing/performance_test.h"

class QLineEdit;
class QPushButton;

namespace zembrix {

class TfrmPerfomanceTest : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmPerfomanceTest(QWidget* parent = nullptr);

  // One measurement: reads the loop count, measures, fills the six output fields. A loop count that is
  // not an integer raises the conversion error and leaves the fields as they were.
  void BitBtn1Click();

  // The measurement itself; tests replace it to feed known readings.
  std::function<PerformanceReadings(std::int32_t loop_count)> Measure = TakePerformanceReadings;

  QLineEdit* edLoopCount = nullptr;
  QLineEdit* edCurFr = nullptr;
  QLineEdit* edStart = nullptr;
  QLineEdit* edEnd = nullptr;
  QLineEdit* edTime = nullptr;
  QLineEdit* edTime2 = nullptr;
  QLineEdit* edCPUspeed = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Start
  QPushButton* BitBtn2 = nullptr;  // Close
};

}  // namespace zembrix
