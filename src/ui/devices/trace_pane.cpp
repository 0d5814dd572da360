// The trace check box of the device log.
#include "ui/devices/trace_pane.h"

namespace zembrix {
namespace {

// What the log keeps of a long trace between two flushes; older lines are counted, not shown.
constexpr std::size_t kMaxQueued = 2000;

}  // namespace

TracePane::TracePane(TComm& port, QPlainTextEdit* log, QWidget* parent)
    : QCheckBox(tr("Trace the port in the log"), parent), port_(port), log_(log) {
  setObjectName("chkTrace");
  setToolTip(
      tr("Every byte sent and received and every line change, time-stamped, from the port's next opening"));
  connect(this, &QCheckBox::toggled, this, [this](bool on) { Toggle(on); });
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { Flush(); });
}

TracePane::~TracePane() {
  if (isChecked()) port_.SetTrace(nullptr);
}

void TracePane::Toggle(bool on) {
  if (!on) {
    port_.SetTrace(nullptr);
    timer_.stop();
    Flush();
    return;
  }
  const std::shared_ptr<Queue> queue = queue_;
  port_.SetTrace(std::make_shared<TraceLog>([queue](std::string_view line) {
    const std::lock_guard lock(queue->mutex);
    if (queue->lines.size() >= kMaxQueued) {
      ++queue->dropped;
      return;
    }
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    queue->lines.emplace_back(line);
  }));
  timer_.start();
}

void TracePane::Flush() {
  std::vector<std::string> lines;
  std::size_t dropped = 0;
  {
    const std::lock_guard lock(queue_->mutex);
    lines.swap(queue_->lines);
    std::swap(dropped, queue_->dropped);
  }
  if (!log_) return;
  for (const std::string& line : lines) log_->appendPlainText(QString::fromStdString(line));
  if (dropped > 0) log_->appendPlainText(tr("(%1 more trace lines not shown)").arg(dropped));
}

}  // namespace zembrix
