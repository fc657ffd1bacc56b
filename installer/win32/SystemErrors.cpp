// The reasons of failed system calls as the engine's messages give them:
// "The file C:\...\app.exe could not be written: the disk is full."
#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/win32/WideText.h"

namespace kq {
namespace {

struct PlainReason {
  DWORD error;
  const char* text;
};

constexpr char kInUse[] = "another program is using it; close that program and try again";
constexpr char kUnreachable[] = "the network location cannot be reached";

// The failures a person can do something about, in their words.
constexpr PlainReason kPlainReasons[] = {
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_HANDLE_DISK_FULL, "the disk is full"},
    {ERROR_ACCESS_DENIED,
     "access is denied (the folder may need administrator rights, or the file is read-only)"},
    {ERROR_SHARING_VIOLATION, kInUse},
    {ERROR_LOCK_VIOLATION, kInUse},
    {ERROR_USER_MAPPED_FILE, kInUse},
    {ERROR_WRITE_PROTECT, "the disk is write-protected"},
    {ERROR_NOT_READY, "the drive is not ready"},
    {ERROR_PATH_NOT_FOUND, "the folder does not exist"},
    {ERROR_FILE_NOT_FOUND, "the file does not exist"},
    {ERROR_FILE_EXISTS, "a file of that name is already there"},
    {ERROR_ALREADY_EXISTS, "a file of that name is already there"},
    {ERROR_FILENAME_EXCED_RANGE, "the path is too long"},
    {ERROR_INVALID_NAME, "the name is not allowed"},
    {ERROR_DIR_NOT_EMPTY, "the folder is not empty"},
    {ERROR_CRC, "the disk has a fault where the data lies"},
    {ERROR_BAD_NETPATH, kUnreachable},
    {ERROR_NETNAME_DELETED, kUnreachable},
    {ERROR_NOT_ENOUGH_MEMORY, "there is not enough memory"},
    {ERROR_OUTOFMEMORY, "there is not enough memory"},
};

std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return Join({"error ", std::to_string(error)});
  return Narrow(text);
}

}  // namespace

void RaiseSystemError(std::initializer_list<std::string_view> parts, DWORD error) {
  const std::string system = SystemText(error);
  std::string_view plain = system;
  for (const PlainReason& reason : kPlainReasons) {
    if (reason.error == error) plain = reason.text;
  }
  RaiseInstallError({Join(parts), plain, "."},
                    Join({"system error ", std::to_string(error), ": ", system}));
}

}  // namespace kq
