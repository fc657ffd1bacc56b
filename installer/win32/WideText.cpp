#include "installer/win32/WideText.h"

namespace kq {

std::wstring WidePath(std::string_view path) {
  std::wstring wide = Widen(path);
  // Below MAX_PATH less room for a file name in a folder, the plain form works everywhere.
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) return wide;
  if (wide.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  if (wide.size() >= 3 && wide[1] == L':') return L"\\\\?\\" + wide;
  return wide;
}

}  // namespace kq
