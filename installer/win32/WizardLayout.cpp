#include "installer/win32/WizardLayout.h"

#include <algorithm>
#include <array>

namespace kq {
namespace {

constexpr size_t kMostButtons = 4;

// Shown with its page (the page itself may be hidden yet).
bool Shown(HWND control) {
  return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

RECT PlaceIn(HWND parent, HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The height the control's text needs at its width, or 0 for a control
// whose text does not wrap (edit boxes, icons, texts cut with an ellipsis).
int TextHeight(HWND control, int width) {
  wchar_t className[16] = {};
  GetClassNameW(control, className, 16);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
  UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL;
  if (lstrcmpiW(className, L"Static") == 0) {
    if ((style & SS_TYPEMASK) != SS_LEFT || (style & SS_ELLIPSISMASK)) return 0;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  } else if (lstrcmpiW(className, L"Button") == 0 && (style & BS_MULTILINE)) {
    width -= GetSystemMetrics(SM_CXMENUCHECK) + 2 * GetSystemMetrics(SM_CXEDGE);
  } else {
    return 0;
  }
  // The wizard's longest text, a failure with a path, stays well below this.
  wchar_t text[2048];
  const int length = GetWindowTextW(control, text, 2048);
  if (length == 0 || width <= 0) return 0;
  const HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT measured{0, 0, width, 0};
  DrawTextW(dc, text, length, &measured, format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return measured.bottom;
}

}  // namespace

PageLayout::PageLayout(HWND page) : page_(page) {
  // In the order of their tops (a handful: sorted by insertion). A page
  // with more controls than the layout holds keeps the rest where they are.
  for (HWND c = GetWindow(page, GW_CHILD); c && count_ < controls_.size();
       c = GetWindow(c, GW_HWNDNEXT)) {
    controls_[count_] = {c, PlaceIn(page, c)};
    for (size_t i = count_++; i > 0 && controls_[i].place.top < controls_[i - 1].place.top; --i)
      std::swap(controls_[i], controls_[i - 1]);
  }
}

int PageLayout::Fit() const {
  // A control keeps its place unless one above it grew; then it keeps its
  // distance to that one, up to one line's gap (the space above the page's
  // last line is taken first).
  RECT gapUnits{0, 0, 0, 8};
  MapDialogRect(page_, &gapUnits);
  const int largestGap = gapUnits.bottom;
  std::array<int, kMostControls> bottoms{};  // where each one ends now
  int lowestBefore = 0;
  int lowestAfter = 0;
  for (size_t n = 0; n < count_; ++n) {
    const Placed& c = controls_[n];
    int top = c.place.top;
    for (size_t i = 0; i < n; ++i) {
      const Placed& above = controls_[i];
      if (above.place.bottom > c.place.top || !Shown(above.control)) continue;
      top = std::max<int>(top,
                          bottoms[i] + std::min<int>(c.place.top - above.place.bottom, largestGap));
    }
    const int width = c.place.right - c.place.left;
    const int height = std::max<int>(c.place.bottom - c.place.top, TextHeight(c.control, width));
    bottoms[n] = top + height;
    SetWindowPos(c.control, nullptr, c.place.left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (Shown(c.control)) {
      lowestBefore = std::max<int>(lowestBefore, c.place.bottom);
      lowestAfter = std::max(lowestAfter, bottoms[n]);
    }
  }
  InvalidateRect(page_, nullptr, TRUE);
  return std::max(0, lowestAfter - lowestBefore);
}

void FitButtonRow(HWND parent, std::span<const HWND> row, std::span<const std::wstring> words) {
  if (row.empty()) return;
  const HDC dc = GetDC(parent);
  const HGDIOBJ font =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(row[0], WM_GETFONT, 0, 0)));
  int widest = 0;
  for (std::wstring text : words) {
    std::erase(text, L'&');
    SIZE size{};
    if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
      widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(dc, font);
  ReleaseDC(parent, dc);
  // Dialog units, across: the padding of a button's word (both sides
  // together), and the parent's margin.
  RECT padding = {0, 0, 10, 0};
  RECT margin = {0, 0, 7, 0};
  MapDialogRect(parent, &padding);
  MapDialogRect(parent, &margin);
  std::array<RECT, kMostButtons> places{};
  const size_t count = std::min(row.size(), places.size());
  int gaps = 0;
  int now = 0;  // the widest button as it is
  for (size_t i = 0; i < count; ++i) {
    places[i] = PlaceIn(parent, row[i]);
    if (i > 0) gaps += places[i].left - places[i - 1].right;
    now = std::max<int>(now, places[i].right - places[i].left);
  }
  const RECT& last = places[count - 1];
  const int width = std::min(widest + padding.right,
                             (last.right - margin.right - gaps) / static_cast<int>(count));
  if (width <= now) return;
  int right = last.right;
  for (size_t i = count; i-- > 0;) {
    SetWindowPos(row[i], nullptr, right - width, places[i].top, width,
                 places[i].bottom - places[i].top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (i > 0) right = right - width - (places[i].left - places[i - 1].right);
  }
}

void GrowFrame(HWND frame, std::span<const HWND> pages, int extra, int& grown) {
  if (extra <= grown) return;
  const int by = extra - grown;
  grown = extra;
  RECT pageArea = PlaceIn(frame, pages.front());
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const RECT place = PlaceIn(frame, c);
    if (std::find(pages.begin(), pages.end(), c) != pages.end()) {
      SetWindowPos(c, nullptr, 0, 0, place.right - place.left, place.bottom - place.top + by,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (place.top >= pageArea.bottom) {
      SetWindowPos(c, nullptr, place.left, place.top + by, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  RECT window;
  GetWindowRect(frame, &window);
  SetWindowPos(frame, nullptr, window.left, window.top - by / 2, window.right - window.left,
               window.bottom - window.top + by, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kq
