// The device log's wire trace: a check box that, while ticked, has the port write every byte and line
// change into the log (from the port's next opening). The transport thread only queues the lines; the
// main thread moves them into the log ten times a second, so that a bit-banged transfer cannot flood it.
#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/serial_port.h"

namespace zembrix {

class TracePane : public QCheckBox {
 public:
  TracePane(TComm& port, QPlainTextEdit* log, QWidget* parent);
  ~TracePane() override;

  // Moves the queued lines into the log now (the timer does it otherwise).
  void Flush();

 private:
  struct Queue {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::size_t dropped = 0;
  };
  void Toggle(bool on);

  TComm& port_;
  QPointer<QPlainTextEdit> log_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  QTimer timer_;
};

}  // namespace zembrix
