// progress_bar.cpp: the bar drawn with a carriage return over itself.
#include "tools/rerez/common/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tools/rerez/common/messages.h"
#include "tools/rerez/common/status_line.h"

namespace rerez::tool {

// Keeps a done count and a total, and redraws one terminal line when their ratio moves by a
// thousandth. The constructor draws the first bar; the updating methods then change a value and
// call DrawIfChanged with the mutex held, because it takes no lock itself. The destructor ends the
// line if a bar was drawn.
ProgressBar::ProgressBar(std::string label, double total, std::string unit, int decimals)
    : label_(std::move(label)),
      unit_(std::move(unit)),
      decimals_(decimals),
      total_(total),
      shown_(isatty(STDERR_FILENO) == 1 && !Quiet()) {
  DrawIfChanged();
}

ProgressBar::~ProgressBar() {
  if (shown_ && drawnPermille_ >= 0) EndStatusLine();
}

void ProgressBar::Advance(double amount) {
  if (!shown_) return;  // no lock per frame of an analysis for a bar nobody sees
  std::lock_guard<std::mutex> lock(mutex_);
  done_ += amount;
  DrawIfChanged();
}

void ProgressBar::Set(double done) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  DrawIfChanged();
}

void ProgressBar::AddToTotal(double amount) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  total_ += amount;
  DrawIfChanged();
}

void ProgressBar::DrawIfChanged() {
  if (!shown_) return;
  const double done = std::min(done_, total_);
  // in tenths of a percent, so that a long run moves every few seconds
  const long long permille = total_ <= 0 ? 1000 : static_cast<long long>(done * 1000 / total_);
  if (permille == drawnPermille_ && done != total_) return;
  drawnPermille_ = permille;
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(permille * kWidth / 1000);
  char counts[128];
  std::snprintf(counts, sizeof counts, "%.*f/%.*f", decimals_, done, decimals_, total_);
  DrawStatusLine(label_ + " [" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), '.') +
                 "] " + counts + (unit_.empty() ? "" : " ") + unit_);
}

}  // namespace rerez::tool
