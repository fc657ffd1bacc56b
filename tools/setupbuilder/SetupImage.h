// Building setup files in the layout of layout/SetupLayout.h: the stub check,
// the filled marker slot and the framed payload blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/Stream.h"

namespace kq {

// What a Windows image's headers say about the parts of the file that matter
// here. `valid` is false for anything that is not a PE image.
struct PeLayout {
  bool valid = false;
  uint64_t headerEnd = 0;          // end of the headers that were read
  uint64_t sectionsEnd = 0;        // end of the last section's raw data
  uint32_t certificateOffset = 0;  // the Authenticode certificate table
  uint32_t certificateSize = 0;
  uint16_t machine = 0;    // kMachineI386, kMachineX64, ...
  uint16_t magic = 0;      // kMagicPe32 or kMagicPe32Plus
  uint16_t subsystem = 0;  // kSubsystemWindowsGui, ...
};
inline constexpr uint16_t kMachineI386 = 0x14C;
inline constexpr uint16_t kMachineX64 = 0x8664;
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
inline constexpr uint16_t kSubsystemWindowsGui = 2;
// Parses the headers at the start of an image (the first few KiB suffice).
PeLayout ParsePeLayout(std::span<const uint8_t> head);

// Checks that `stub` is a launcher build: a 32-bit Windows GUI program (or,
// with `allowX64`, the x86-64 build used for tests under 64-bit Wine).
// Raises EArchiveWriteError otherwise.
void CheckLauncherImage(std::span<const uint8_t> stub, bool allowX64);

// Checks that `stub` can take a payload and returns the offset of its marker
// slot. Raises EArchiveWriteError when the marker is missing or appears more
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
  // Returns the block's length; raises EArchiveWriteError beyond 2 GiB - 1.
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
