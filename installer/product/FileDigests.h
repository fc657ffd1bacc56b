// The list of block 2's files that block 1 carries as "Installer\Files.sha256":
// for each entry (in any order) its SHA-256 digest, its size and its path
// below the install folder. kqpack sfx writes it; the engine holds every file
// it installs to it, and kqpack verify checks it.
//
//   KQInstall file digests 1
//   <64 hex digits> <size> <path, UTF-8, backslashes>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Sha256.h"

namespace kq {

inline constexpr char kFileDigestsEntryName[] = "Installer\\Files.sha256";
// The largest list the engine reads: room for some 200,000 files.
inline constexpr int64_t kLargestFileDigests = int64_t{64} << 20;

struct FileDigest {
  Sha256Digest sha256{};
  int64_t size = 0;
  std::string path;  // relative to the install folder, UTF-8, backslashes
};

// Where the engine puts an entry of block 2, below the install folder: its
// name read in the payload's code page, with backslashes.
std::string PayloadPath(std::string_view entryName);

std::string FormatFileDigests(const std::vector<FileDigest>& files);
// Raises Exception naming the first line that is not in the list's form.
std::vector<FileDigest> ParseFileDigests(std::string_view text);

}  // namespace kq
