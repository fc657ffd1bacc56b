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

// The system's description of `error` in the language `languageId` (0: the
// system's choice), or in the system's choice when it has none in that one.
std::string SystemText(DWORD error, LANGID languageId = 0) {
  wchar_t* buffer = nullptr;
  constexpr DWORD kFlags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(kFlags, nullptr, error, languageId,
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 && languageId != 0)
    length =
        FormatMessageW(kFlags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  // The sentence's own end goes: the message ends it in its language's way.
  constexpr std::wstring_view kEnds = L"\r\n .\u3002";
  while (!text.empty() && kEnds.find(text.back()) != std::wstring_view::npos) text.pop_back();
  if (text.empty()) return Join({"error ", std::to_string(error)});
  return Narrow(text);
}

// Why the call failed, in `language`: in English the plain words for the
// failures people meet most, else the system's description in the
// language (Windows has it when the language is installed).
std::string Reason(DWORD error, const Language& language) {
  if (&language.Info() == &English().Info()) {
    for (const PlainReason& reason : kPlainReasons) {
      if (reason.error == error) return reason.text;
    }
  }
  const LanguageInfo& info = language.Info();
  return SystemText(error, MAKELANGID(info.primary, info.sub ? info.sub : SUBLANG_DEFAULT));
}

std::string SystemDetail(DWORD error) {
  return Join({"system error ", std::to_string(error), ": ", SystemText(error)});
}

// A failed system call: what could not be done, said by a text of the
// language whose {why} is the reason in that language.
class ESystemError : public ESaidError {
 public:
  ESystemError(TextId what, std::span<const Value> values, DWORD error)
      : ESaidError(what, values, SystemDetail(error)), error_(error) {}
  const char* ClassName() const noexcept override { return "ESystemError"; }
  std::string Said(const Language& language) const override {
    return SaidWith(language, {"{why}", Reason(error_, language)});
  }

 private:
  DWORD error_;
};

}  // namespace

void RaiseSystemError(TextId what, std::initializer_list<ESaidError::Value> values, DWORD error) {
  std::vector<ESaidError::Value> all(values);
  all.emplace_back("{why}", Reason(error, English()));
  throw ESystemError(what, all, error);
}

void RaiseSystemError(std::initializer_list<std::string_view> parts, DWORD error) {
  RaiseInstallError({Join(parts), Reason(error, English()), "."}, SystemDetail(error));
}

}  // namespace kq
