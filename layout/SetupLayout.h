// The self-extracting setup layout: the launcher image, whose marker slot
// holds the image's size, followed by payload blocks, each a 4-byte length
// and that many bytes (block 1: the installer engine, block 2: what is to be
// installed). The launcher, the build step, the checker and the installer
// engine all read and write it through this one description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "layout/MarkerSearch.h"
#include "runtime/Stream.h"

namespace kq {

// The marker text. The launcher image holds it exactly once, in its marker
// constant; every other program forms it at run time with SetupMarker, so
// that its own image never holds it. Use it only in constant expressions.
inline constexpr std::array<char, 8> kMarkerText = {'K', 'Q', 'I', '_', 'S', 'I', 'Z', 'E'};
inline constexpr int32_t kMarkerLength = static_cast<int32_t>(kMarkerText.size());
// The slot behind the marker: the stub size, little-endian, once built.
inline constexpr int32_t kSlotLength = 4;
// First byte of the slot until the build step fills it.
inline constexpr uint8_t kSlotPlaceholder = 'X';
// The payload search reads the file in chunks of this size, each overlapping
// the previous one by the marker's length.
inline constexpr int32_t kSearchChunkSize = 16384;
static_assert(kSearchChunkSize > kMarkerLength);
// The launcher copies block 1 into a new temporary file named with this
// prefix (KQI*.tmp, the system's temporary-file naming) for the engine,
// which removes it when it ends.
inline constexpr char kTempFilePrefix[] = "KQI";
// Each payload block starts with its length, little-endian, signed.
inline constexpr int32_t kBlockLengthSize = 4;
// Offsets and lengths are signed 32-bit: no setup file may be larger.
inline constexpr int32_t kLargestSetupSize = 0x7FFFFFFF;
// The installer engine's entry in block 1.
inline constexpr char kEngineEntryName[] = "Installer\\KQInstall.exe";
// The uninstaller and its record, which the engine writes into the install
// folder beside block 2's files: no entry of block 2 may have these names.
inline constexpr char kUninstallerName[] = "Uninstall.exe";
inline constexpr char kUninstallRecordName[] = "Uninstall.dat";
inline constexpr const char* kReservedPayloadNames[] = {kUninstallerName, kUninstallRecordName};

// The marker text, formed at run time from a masked copy, for every program
// but the launcher.
std::string SetupMarker();

// A block length as read from the file.
struct BlockLength {
  int32_t value = 0;
  // False when the file ended inside the length field; the missing bytes
  // read as zero.
  bool complete = false;
};
// Reads a block length at the stream's position with a plain read.
BlockLength ReadBlockLength(TStream& file);

// How a payload block's length fits the file that holds it.
enum class BlockFit : uint8_t {
  kFits,          // at least one byte, and no more than follow the length
  kEmpty,         // a length of zero
  kNegative,      // a negative length
  kLengthCutOff,  // the file ends inside the length field
  kPastTheEnd,    // more bytes than follow the length
};

// One payload block: its length field and the bytes behind it.
struct PayloadBlock {
  int64_t lengthAt = 0;
  int32_t length = 0;  // as read; bytes the file lacks read as zero
  BlockFit fit = BlockFit::kLengthCutOff;

  int64_t DataStart() const { return lengthAt + kBlockLengthSize; }
  // Where the next block's length field lies.
  int64_t End() const { return DataStart() + (length > 0 ? length : 0); }
};

// Reads the length field at `lengthAt` of `file`, which holds `fileSize`
// bytes, and judges the block. Every reader of setup files judges blocks
// here; what each does with a block that does not fit is its own affair.
PayloadBlock ReadPayloadBlock(TStream& file, int64_t lengthAt, int64_t fileSize);

// What is wrong with a block that does not fit, in words for a message:
// "its length, -5, is negative".
std::string DescribeBlockFit(const PayloadBlock& block, int64_t fileSize);

// The setup file as the engine and the checker read it: the payload search,
// then block 1 at the payload offset and block 2 behind it.
struct SetupBlocks {
  MarkerSearch search;
  PayloadBlock first;
  // Read only when block 1 fits.
  std::optional<PayloadBlock> second;

  bool HasPayload() const { return search.Offset() >= 1; }
  bool Whole() const {
    return HasPayload() && first.fit == BlockFit::kFits && second &&
           second->fit == BlockFit::kFits;
  }
};
SetupBlocks ReadSetupBlocks(TStream& file);

}  // namespace kq
