#include "installer/product/FileDigests.h"

#include <charconv>

#include "archive/EntryNames.h"
#include "installer/product/ProductFile.h"
#include "runtime/Exception.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLine = "KQInstall file digests 1";

}  // namespace

std::string PayloadPath(std::string_view entryName) {
  return CodePageToUtf8(WithBackslashes(std::string(entryName)), kPayloadCodePage);
}

std::string FormatFileDigests(const std::vector<FileDigest>& files) {
  std::string text(kFirstLine);
  text += "\r\n";
  for (const FileDigest& file : files) {
    text += DigestText(file.sha256);
    text += ' ';
    text += std::to_string(file.size);
    text += ' ';
    text += file.path;
    text += "\r\n";
  }
  return text;
}

std::vector<FileDigest> ParseFileDigests(std::string_view text) {
  std::vector<FileDigest> files;
  size_t lineNumber = 0;
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto refuse = [&] {
      Raise<Exception>("the list of file digests is damaged at line " +
                       std::to_string(lineNumber));
    };
    if (first) {
      if (line != kFirstLine) refuse();
      first = false;
      continue;
    }
    FileDigest file;
    const size_t blank1 = line.find(' ');
    const size_t blank2 = blank1 == std::string_view::npos ? blank1 : line.find(' ', blank1 + 1);
    if (blank2 == std::string_view::npos) refuse();
    const auto digest = ParseDigestText(line.substr(0, blank1));
    const std::string_view size = line.substr(blank1 + 1, blank2 - blank1 - 1);
    const auto [rest, error] = std::from_chars(size.data(), size.data() + size.size(), file.size);
    if (!digest || error != std::errc() || rest != size.data() + size.size() || file.size < 0 ||
        blank2 + 1 == line.size())
      refuse();
    file.sha256 = *digest;
    file.path = std::string(line.substr(blank2 + 1));
    files.push_back(std::move(file));
  }
  if (first) Raise<Exception>("the list of file digests is empty");
  return files;
}

}  // namespace kq
