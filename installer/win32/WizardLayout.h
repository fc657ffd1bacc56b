// The wizard's pages fitted to their words: a text that needs more lines
// than the page gives it grows, what lies below moves down, and the frame
// grows when a page no longer fits. The texts come from the product (a long
// name), from the system's fonts and from the screen's DPI, none of which
// the page templates know.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace kq {

class PageLayout {
 public:
  // Remembers where the page template put its controls.
  explicit PageLayout(HWND page);

  // Moves and sizes the controls for the texts they hold now, from the
  // template's places; returns how many pixels the page needs below its
  // template's height (0 when it fits).
  int Fit() const;

 private:
  static constexpr size_t kMostControls = 16;
  struct Placed {
    HWND control;
    RECT place;  // in the page's client pixels
  };
  HWND page_;
  std::array<Placed, kMostControls> controls_{};  // ordered by their top
  size_t count_ = 0;
};

// Makes a row of buttons (left to right, on one line of `parent`) as wide
// as the widest of `words` needs in their font ("&" marks an access key),
// all alike, the row keeping its right edge and its gaps, and never wider
// than the row can be within the parent's margin. Buttons only grow.
void FitButtonRow(HWND parent, std::span<const HWND> row, std::span<const std::wstring> words);

// Makes the frame `extra` pixels taller than its template (never shorter
// than it is): the pages grow and what lies below them moves down.
void GrowFrame(HWND frame, std::span<const HWND> pages, int extra, int& grown);

}  // namespace kq
