// A progress bar on stderr for long operations, drawn only when stderr is a terminal so that scripts and
// logs get no control characters.
#pragma once

#include <string>

namespace zembrix {

class ProgressBar {
 public:
  // `enabled` defaults to whether stderr is a terminal.
  explicit ProgressBar(std::string label);
  ProgressBar(std::string label, bool enabled);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();  // ends the line if the bar was drawn

  // Redraws the bar at `percent` (clamped to 0..100); repeated values draw nothing.
  void Show(int percent);
  void Finish();
  bool Enabled() const { return enabled_; }

  // The text of one drawing, without the carriage return.
  static std::string Render(const std::string& label, int percent);

 private:
  std::string label_;
  bool enabled_;
  int shown_ = -1;
  bool finished_ = false;
};

}  // namespace zembrix
