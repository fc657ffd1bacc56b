// Building setup files in the layout of layout/SetupLayout.h: the stub check,
// the filled marker slot and the framed payload blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/Exception.h"
#include "runtime/Stream.h"

namespace kq {

// A launcher stub or a payload block that cannot go into a setup file.
class ESetupImageError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESetupImageError"; }
};

// Checks that `stub` is a launcher build: a 32-bit Windows GUI program (or,
// with `allowX64`, the x86-64 build used for tests under 64-bit Wine).
// Raises ESetupImageError otherwise.
void CheckLauncherImage(std::span<const uint8_t> stub, bool allowX64);

// Checks that `stub` can take a payload and returns the offset of its marker
// slot. Raises ESetupImageError when the marker is missing or appears more
// than once, when its slot does not hold the "X" placeholder, or when the stub
// is already signed (appending would break the signature).
size_t CheckStub(std::span<const uint8_t> stub);

// Writes the stub with its slot set to its own size.
void WriteStub(TStream& out, std::span<const uint8_t> stub);

// Frames one payload block: writes a length placeholder now, and the length
// of everything written after it on Close.
class BlockFrame {
 public:
  explicit BlockFrame(TStream& out);
  // Returns the block's length; raises ESetupImageError beyond 2 GiB - 1.
  int32_t Close();

 private:
  TStream& out_;
  int64_t lengthAt_;
};

// A whole setup image in memory.
std::vector<uint8_t> BuildSetupImage(std::span<const uint8_t> stub, std::span<const uint8_t> block1,
                                     std::span<const uint8_t> block2);

// Why a search found no payload, or what it found, in words for a report.
std::string DescribeMarkerSearch(const MarkerSearch& search);

}  // namespace kq
