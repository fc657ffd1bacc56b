// Tells the GUI tests what the screen shows, as text: every visible top-level
// window whose title holds the text given (all of them without one), with its
// place on the screen, and below it each visible control with its class, its
// state and its text. The tests find the page a wizard shows by its labels and
// photograph a window by its place.
//   kq_window_text [TITLE-PART]
// Output, UTF-8, one line each, a control's place in its window's client
// area at the end, as the screen shows it (a window laid out right to left
// included: its first control at the right has the largest x):
//   window 0x10064 #32770 120,80 503x386 client=497x360 foreground "Sample App Setup"
//     Button checked disabled focus "I &accept the agreement" @21,198 435x15
//     msctls_progress32 pos=40/100 "" @21,96 435x18
//     RICHEDIT50W sel=0,0 line=0 focus "License..." @21,66 434x126
// (sel: the selection's start and end; line: the first line shown;
// foreground: the window the keyboard goes to).
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT kAnswerWithinMs = 2000;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// A window of another process may hang: every question has a time limit.
bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& answer) {
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerWithinMs,
                             &answer) != 0;
}

std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!Ask(window, WM_GETTEXTLENGTH, 0, 0, length)) return "<no answer>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), copied))
    return "<no answer>";
  text.resize(copied);
  std::string out;
  for (const char c : Utf8(text)) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return Utf8(name);
}

std::string StateOf(HWND window, const std::string& className, HWND focus) {
  std::string state;
  DWORD_PTR answer = 0;
  if (lstrcmpiA(className.c_str(), "Button") == 0 && Ask(window, BM_GETCHECK, 0, 0, answer) &&
      answer == BST_CHECKED)
    state += " checked";
  if (lstrcmpiA(className.c_str(), "Edit") == 0 ||
      lstrcmpiA(className.c_str(), "RichEdit50W") == 0) {
    DWORD_PTR selection = 0, line = 0;
    if (Ask(window, EM_GETSEL, 0, 0, selection) && Ask(window, EM_GETFIRSTVISIBLELINE, 0, 0, line))
      state += " sel=" + std::to_string(LOWORD(selection)) + "," +
               std::to_string(HIWORD(selection)) + " line=" + std::to_string(line);
  }
  if (className == "msctls_progress32") {
    DWORD_PTR position = 0, high = 0;
    if (Ask(window, PBM_GETPOS, 0, 0, position) && Ask(window, PBM_GETRANGE, FALSE, 0, high))
      state += " pos=" + std::to_string(position) + "/" + std::to_string(high);
  }
  if (!IsWindowEnabled(window)) state += " disabled";
  if (window == focus) state += " focus";
  return state;
}

struct Listing {
  std::wstring titlePart;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto& listing = *reinterpret_cast<Listing*>(context);
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t title[512] = {};
  GetWindowTextW(window, title, 512);
  if (listing.titlePart.empty() ||
      std::wstring(title).find(listing.titlePart) != std::wstring::npos)
    listing.windows.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  // Only controls that can be seen: a wizard keeps its other pages hidden.
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus
                                                                            : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Listing listing;
  if (argc > 1) listing.titlePart = argv[1];
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&listing));
  const HWND foreground = GetForegroundWindow();
  for (HWND window : listing.windows) {
    RECT place = {}, client = {};
    GetWindowRect(window, &place);
    GetClientRect(window, &client);
    std::printf("window %p %s %ld,%ld %ldx%ld client=%ldx%ld%s \"%s\"\n",
                static_cast<void*>(window), ClassOf(window).c_str(), place.left, place.top,
                place.right - place.left, place.bottom - place.top, client.right, client.bottom,
                window == foreground ? " foreground" : "", TextOf(window).c_str());
    // The client area's left edge on the screen: a mirrored window maps its
    // origin to the right edge.
    POINT corners[2] = {{0, 0}, {client.right, client.bottom}};
    MapWindowPoints(window, nullptr, &corners[0], 1);
    MapWindowPoints(window, nullptr, &corners[1], 1);
    const LONG clientLeft = corners[0].x < corners[1].x ? corners[0].x : corners[1].x;
    const LONG clientTop = corners[0].y;
    const HWND focus = FocusOf(window);
    std::vector<HWND> controls;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&controls));
    for (HWND control : controls) {
      const std::string className = ClassOf(control);
      RECT at = {};
      GetWindowRect(control, &at);
      OffsetRect(&at, -clientLeft, -clientTop);
      std::printf("  %s%s \"%s\" @%ld,%ld %ldx%ld\n", className.c_str(),
                  StateOf(control, className, focus).c_str(), TextOf(control).c_str(), at.left,
                  at.top, at.right - at.left, at.bottom - at.top);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
