#include "installer/win32/Win32FileStream.h"

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/win32/WideText.h"

namespace kq {

int32_t Win32FileStream::Read(void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t Win32FileStream::Write(const void* buffer, int32_t count) {
  DWORD done = 0;
  if (count > 0 && !WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr))
    RaiseSystemError(TextId::FileNotWritten, {{"{path}", path_}}, GetLastError());
  return static_cast<int32_t>(done);
}

int64_t Win32FileStream::Seek(int64_t offset, SeekOrigin origin) {
  static constexpr DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance;
  LARGE_INTEGER result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle_, distance, &result, kMethods[static_cast<int>(origin)])) return -1;
  return result.QuadPart;
}

}  // namespace kq
