// Files for the payload search, each with what the search decides: the one
// table that the layout's tests and the launcher's tests both go through.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "layout/MarkerSearch.h"

namespace kq::test {

struct MarkerSearchCase {
  const char* name;
  std::vector<uint8_t> file;
  int32_t offset;  // what the launcher takes as the payload offset
  MarkerVerdict verdict;
  int64_t markerAt;  // the deciding marker, -1 for none
};
inline void PrintTo(const MarkerSearchCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<MarkerSearchCase> MarkerSearchCases();

}  // namespace kq::test
