// progress_bar.cpp: the bar drawn with a carriage return over itself.
#include "tools/rerez/common/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace rerez::tool {

ProgressBar::ProgressBar(std::string label, int64_t total, std::string unit)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total), shown_(isatty(STDERR_FILENO) == 1) {
  DrawIfChanged();
}

ProgressBar::~ProgressBar() {
  if (shown_ && drawnPermille_ >= 0) std::fprintf(stderr, "\n");
}

void ProgressBar::Step() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  DrawIfChanged();
}

void ProgressBar::Set(int64_t done) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  DrawIfChanged();
}

void ProgressBar::DrawIfChanged() {
  if (!shown_) return;
  // in tenths of a percent, so that a long run moves every few seconds
  const int64_t permille = total_ <= 0 ? 1000 : done_ * 1000 / total_;
  if (permille == drawnPermille_ && done_ != total_) return;
  drawnPermille_ = permille;
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(permille * kWidth / 1000);
  std::fprintf(stderr, "\r%s [%.*s%.*s] %lld/%lld%s%s", label_.c_str(), filled, "##############################", kWidth - filled,
               "..............................", static_cast<long long>(done_), static_cast<long long>(total_),
               unit_.empty() ? "" : " ", unit_.c_str());
  std::fflush(stderr);
}

}  // namespace rerez::tool
