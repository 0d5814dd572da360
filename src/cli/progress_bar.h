// What a device command shows while it runs, on stderr: a bar with the area, bytes, percentage and time
// left while stderr is a terminal (scripts and logs get no control characters), one JSON object a line
// for scripts and IDEs (--progress=json), or nothing (--quiet).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zembrix {

enum class ProgressMode { kNone, kBar, kJson };

// The mode the options ask for: json for --progress=json, none for --quiet or a stderr that is no
// terminal, else the bar.
ProgressMode ProgressModeOf(bool quiet, const std::string& progress_option);

// One area a transfer goes through, as the progress names it.
struct ProgressArea {
  std::string caption;
  std::int64_t bytes = 0;
};

class ProgressBar {
 public:
  // label: what runs ("Writing"); operation: its command word for JSON ("write"); areas: the memory areas
  // it transfers, in order (each transfer that starts moves to the next).
  ProgressBar(ProgressMode mode, std::string label, std::string operation, std::vector<ProgressArea> areas);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();  // ends the line if the bar was drawn

  void TransferStarts();
  // Redraws at `percent` of the current area (clamped to 0..100); repeated values draw nothing.
  void Show(int percent);

  // One drawing of the bar, without the carriage return: "Writing FLASH [####    ]  45% 3686/8192 bytes,
  // 0:02 left".
  static std::string Render(const std::string& label, const ProgressArea& area, int percent,
                            double seconds_left);
  // One JSON progress line.
  static std::string JsonLine(const std::string& operation, const ProgressArea& area, std::int64_t done,
                              double elapsed);

 private:
  ProgressMode mode_;
  std::string label_;
  std::string operation_;
  std::vector<ProgressArea> areas_;
  int area_ = -1;
  int shown_ = -1;
  bool drawn_ = false;
  double started_ = 0;       // seconds on the steady clock
  double area_started_ = 0;  // when the current area began
  std::mutex mutex_;
};

}  // namespace zembrix
