// What the progress window shows while an operation runs, without the window: the status line and its
// colour, the seconds counter advanced by the 100 ms timer, and the gauge the transport thread moves.
#pragma once

#include <cstdio>
#include <string>

#include "devices/device_core.h"

namespace zembrix {

inline constexpr const char* kInProgressCaption = "In progress...";
inline constexpr int kProgressTimerMs = 100;

class InProgressModel {
 public:
  explicit InProgressModel(DeviceOperation operation) : status_(StatusOf(operation)) {}

  const char* StatusText() const { return status_.text; }
  std::uint32_t StatusColour() const { return status_.colour; }

  // The timer: the counter grows by 0.1 a tick and reads "%5.1f" ("  0.1", "  0.2", ...).
  void Tick() { ++ticks_; }
  std::string TimerText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f", ticks_ / 10.0);
    return text;
  }

  // The gauge, 0 to 100: ResetProgress and ShowProgress(Percent).
  void ResetProgress() { gauge_ = 0; }
  void ShowProgress(int percent) { gauge_ = percent < 0 ? 0 : (percent > 100 ? 100 : percent); }
  int Gauge() const { return gauge_; }

 private:
  OperationStatus status_;
  int ticks_ = 0;
  int gauge_ = 0;
};

// The tip of an area row: its description followed by a line end.
inline std::string AreaTip(const TAreaData& area) {
  return area.Description + "\n";
}

}  // namespace zembrix
