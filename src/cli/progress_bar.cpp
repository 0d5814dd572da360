// Drawing of the progress of a device command.
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "cli/json_text.h"

namespace zembrix {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressMode ProgressModeOf(bool quiet, const std::string& progress_option) {
  if (progress_option == "json") return ProgressMode::kJson;
  if (quiet || progress_option == "none") return ProgressMode::kNone;
  return ::isatty(STDERR_FILENO) == 1 ? ProgressMode::kBar : ProgressMode::kNone;
}

ProgressBar::ProgressBar(ProgressMode mode, std::string label, std::string operation,
                         std::vector<ProgressArea> areas)
    : mode_(mode), label_(std::move(label)), operation_(std::move(operation)), areas_(std::move(areas)) {
  if (areas_.empty()) areas_.push_back({});
  started_ = area_started_ = Now();
}

ProgressBar::~ProgressBar() {
  if (drawn_) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
}

std::string ProgressBar::Render(const std::string& label, const ProgressArea& area, int percent,
                                double seconds_left) {
  constexpr int kWidth = 30;
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kWidth / 100;
  std::string text = label;
  if (!area.caption.empty()) text += " " + area.caption;
  char number[96];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  text += " [" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " + number;
  if (area.bytes > 0) {
    std::snprintf(number, sizeof number, " %lld/%lld bytes",
                  static_cast<long long>(area.bytes * percent / 100), static_cast<long long>(area.bytes));
    text += number;
  }
  if (seconds_left >= 0) {
    const long long left = std::llround(seconds_left);
    std::snprintf(number, sizeof number, ", %lld:%02lld left", left / 60, left % 60);
    text += number;
  }
  return text;
}

std::string ProgressBar::JsonLine(const std::string& operation, const ProgressArea& area, std::int64_t done,
                                  double elapsed) {
  JsonWriter out;
  out.BeginObject().Key("operation").Value(operation).Key("area").Value(area.caption);
  out.Key("done").Value(done).Key("total").Value(area.bytes).Key("elapsed").Value(elapsed).EndObject();
  return out.Text();
}

void ProgressBar::TransferStarts() {
  std::lock_guard lock(mutex_);
  if (area_ + 1 < static_cast<int>(areas_.size())) ++area_;
  shown_ = -1;
  area_started_ = Now();
}

void ProgressBar::Show(int percent) {
  std::lock_guard lock(mutex_);
  percent = std::clamp(percent, 0, 100);
  if (mode_ == ProgressMode::kNone || percent == shown_) return;
  shown_ = percent;
  const ProgressArea& area = areas_[static_cast<std::size_t>(std::max(area_, 0))];
  const double now = Now();
  if (mode_ == ProgressMode::kJson) {
    const std::string line = JsonLine(operation_, area, area.bytes * percent / 100, now - started_) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } else {
    // The time left of this area, from its pace so far; unknown until some of it is done.
    const double spent = now - area_started_;
    const double left = percent > 0 ? spent * (100 - percent) / percent : -1;
    std::fprintf(stderr, "\r%s\033[K", Render(label_, area, percent, left).c_str());
    drawn_ = true;
  }
  std::fflush(stderr);
}

}  // namespace zembrix
