// Runs a step once a widget has painted its first frame: the paint event is let through, and the step
// runs from the event loop after the frame is done. The measured programs then end at once (_exit), so
// that what a program does on its way out (saving settings, joining threads) is not counted as start-up.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>

inline void EndNow() {
  std::fflush(stdout);
  ::_exit(0);
}

class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QObject* watched, std::function<void()> then) : then_(std::move(then)) {
    watched->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, then_);
    }
    return false;
  }

 private:
  std::function<void()> then_;
  bool seen_ = false;
};
