// A one-line progress bar on standard error: the whole job and the current
// item. Draws nothing when disabled (not a terminal, or -q), and at most ten
// times a second otherwise (and once more when the whole job is done).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace kq {

class ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  ProgressBar(std::ostream& err, bool enabled, int64_t totalWork,
              Clock clock = std::chrono::steady_clock::now);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // A new item that accounts for `work` units of the total.
  void StartItem(const std::string& name, int64_t work);
  // The current item's own progress, 0 to 100 (as OnShowProgress reports it).
  void ItemPercent(int32_t percent);
  void FinishItem();
  // Clears the line, so that messages after it start at the left margin.
  void Clear();

 private:
  void Draw();

  std::ostream& err_;
  bool enabled_;
  int64_t totalWork_;
  int64_t doneWork_ = 0;
  int64_t itemWork_ = 0;
  int32_t itemPercent_ = 0;
  std::string itemName_;
  std::string lastLine_;
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> lastDraw_;
  bool completeShown_ = false;
};

}  // namespace kq
