// Drawing of the terminal progress bar.
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace zembrix {

ProgressBar::ProgressBar(std::string label) : ProgressBar(std::move(label), ::isatty(STDERR_FILENO) == 1) {}

ProgressBar::ProgressBar(std::string label, bool enabled) : label_(std::move(label)), enabled_(enabled) {}

ProgressBar::~ProgressBar() {
  Finish();
}

std::string ProgressBar::Render(const std::string& label, int percent) {
  constexpr int kWidth = 40;
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kWidth / 100;
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  return label + " [" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " + number;
}

void ProgressBar::Show(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (!enabled_ || finished_ || percent == shown_) return;
  shown_ = percent;
  std::fprintf(stderr, "\r%s", Render(label_, percent).c_str());
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (finished_) return;
  finished_ = true;
  if (enabled_ && shown_ >= 0) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
}

}  // namespace zembrix
