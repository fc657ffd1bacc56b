// What an ended walk says of the archive as a whole. A reader's walk stops
// once the entries it reached hold the header's TotalSize, so a header that
// counts too little hides the entries behind that point, and one that counts
// too much leaves the reader looking for entries that are not there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq {

struct WalkEnd {
  int64_t dataEnd = 0;       // where the last reached entry's data ends
  int64_t archiveSize = 0;   // the archive stream's size
  int32_t headerTotal = 0;   // the header's TotalSize
  int32_t reachedTotal = 0;  // the reached entries' sizes, summed as the walk sums them
};

// The archive's faults in words: bytes after the last reached entry, and a
// TotalSize the reached entries do not hold. Empty for a sound archive.
std::vector<std::string> WalkEndProblems(const WalkEnd& end);

}  // namespace kq
