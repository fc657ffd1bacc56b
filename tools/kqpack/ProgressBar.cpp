/*
 * Draws one progress line on the error stream and rewrites it in place after a carriage return.
 * StartItem, ItemPercent and FinishItem update the current item's share and then call Draw. Draw
 * builds the line from the finished work plus the current item's fraction, and writes it only when
 * the text changed and the redraw interval has passed. Clear, which the destructor also runs,
 * blanks the line.
 */
#include "tools/kqpack/ProgressBar.h"

#include <algorithm>
#include <utility>

namespace kq {
namespace {

constexpr int kBarWidth = 30;
constexpr size_t kNameWidth = 36;

std::string Percent(int64_t value) {
  std::string text = std::to_string(value) + "%";
  // Right-aligns to four characters, so "7%" becomes "  7%" and "100%" stays as it is.
  return std::string(4 - std::min<size_t>(4, text.size()), ' ') + text;
}

}  // namespace

ProgressBar::ProgressBar(std::ostream& err, bool enabled, int64_t totalWork, Clock clock)
    : err_(err),
      enabled_(enabled),
      totalWork_(std::max<int64_t>(totalWork, 1)),
      clock_(std::move(clock)) {}

ProgressBar::~ProgressBar() {
  Clear();
}

void ProgressBar::StartItem(const std::string& name, int64_t work) {
  itemName_ = name;
  itemWork_ = work;
  itemPercent_ = 0;
  Draw();
}

void ProgressBar::ItemPercent(int32_t percent) {
  itemPercent_ = std::clamp(percent, 0, 100);
  Draw();
}

void ProgressBar::FinishItem() {
  doneWork_ += itemWork_;
  itemWork_ = 0;
  itemPercent_ = 100;
  Draw();
}

void ProgressBar::Clear() {
  if (!enabled_ || lastLine_.empty()) return;
  err_ << '\r' << std::string(lastLine_.size(), ' ') << '\r' << std::flush;
  lastLine_.clear();
}

void ProgressBar::Draw() {
  if (!enabled_) return;
  // For example, with a total of 1000, 400 done and a 200-unit item at 50%, done is 500, overall
  // is 50 and 15 of the 30 cells are filled; the min keeps an overshoot from passing 100%.
  const int64_t done = std::min(totalWork_, doneWork_ + itemWork_ * itemPercent_ / 100);
  const auto overall = done * 100 / totalWork_;
  const auto filled = static_cast<int>(done * kBarWidth / totalWork_);
  std::string name = itemName_;
  // Long names keep their tail: a 50-character name becomes "..." plus its last 33 characters, 36
  // in all.
  if (name.size() > kNameWidth) name = "..." + name.substr(name.size() - (kNameWidth - 3));
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]" +
                     Percent(overall) + "  " + Percent(itemPercent_) + " " + name;
  if (line == lastLine_) return;
  const auto now = clock_();
  const bool firstComplete = overall == 100 && !completeShown_;
  // Redraws are throttled, but the first line that reaches 100% is always written, so the finished
  // state shows.
  if (lastDraw_ && now - *lastDraw_ < kRedrawInterval && !firstComplete) return;
  lastDraw_ = now;
  completeShown_ = completeShown_ || firstComplete;
  // Trailing spaces overwrite what is left of a longer previous line.
  const size_t pad = lastLine_.size() > line.size() ? lastLine_.size() - line.size() : 0;
  err_ << '\r' << line << std::string(pad, ' ') << std::flush;
  lastLine_ = line;
}

}  // namespace kq
