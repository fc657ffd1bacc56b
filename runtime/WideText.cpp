/*
 * Converts text with the two-pass Windows conversion calls: the first pass, given no buffer,
 * returns the length needed, and the second fills a string of that length.
 */
#include "runtime/WideText.h"

#include <windows.h>

namespace kq {

std::wstring Widen(std::string_view text) {
  // Empty text returns early, so the conversion calls are never asked to convert zero characters.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  // The explicit input size means no terminator is converted, so the result holds no trailing null
  // character.
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

namespace {
std::string InCodePage(std::wstring_view text, UINT codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}
}  // namespace

std::string Narrow(std::wstring_view text) {
  return InCodePage(text, CP_UTF8);
}

std::string ToAnsiCodePage(std::string_view text) {
  // There is no direct UTF-8 to ANSI conversion call, so the text passes through UTF-16 first.
  return InCodePage(Widen(text), CP_ACP);
}

}  // namespace kq
