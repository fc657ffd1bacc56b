/*
 * Reads and judges the payload blocks of a setup file. ReadSetupBlocks runs the marker search and,
 * only when it yields a payload offset of at least 1, judges block 1 at that offset and then block
 * 2 at block 1's end if block 1 fits. ReadPayloadBlock seeks before it reads, so callers need not
 * position the stream, and DescribeBlockFit turns a judgement into message text.
 */
#include "layout/SetupLayout.h"

#include <algorithm>

#include "runtime/LittleEndian.h"

namespace kq {

BlockLength ReadBlockLength(TStream& file) {
  // Zeroed first, so bytes a short read leaves out read as zero.
  uint8_t bytes[kBlockLengthSize] = {};
  const bool complete = file.Read(bytes, kBlockLengthSize) == kBlockLengthSize;
  return {detail::LoadLE32(bytes), complete};
}

PayloadBlock ReadPayloadBlock(TStream& file, int64_t lengthAt, int64_t fileSize) {
  file.SetPosition(lengthAt);
  const BlockLength length = ReadBlockLength(file);
  PayloadBlock block{lengthAt, length.value, BlockFit::kFits};
  // The cut-off check comes first because an incomplete value is meaningless; the end is compared
  // in 64 bits, so lengthAt 100, length 50, fileSize 150 gives 104 + 50 = 154 > 150 and
  // kPastTheEnd.
  if (!length.complete)
    block.fit = BlockFit::kLengthCutOff;
  else if (length.value < 0)
    block.fit = BlockFit::kNegative;
  else if (length.value == 0)
    block.fit = BlockFit::kEmpty;
  else if (block.DataStart() + length.value > fileSize)
    block.fit = BlockFit::kPastTheEnd;
  return block;
}

std::string DescribeBlockFit(const PayloadBlock& block, int64_t fileSize) {
  const std::string length = std::to_string(block.length);
  switch (block.fit) {
    case BlockFit::kFits: return "its length, " + length + ", fits the file";
    case BlockFit::kEmpty: return "its length is 0";
    case BlockFit::kNegative: return "its length, " + length + ", is negative";
    case BlockFit::kLengthCutOff: return "its length is cut off by the end of the file";
    case BlockFit::kPastTheEnd:
      // For that example this reads "does not fit the file (46 bytes follow)".
      return "its length, " + length + ", does not fit the file (" +
             std::to_string(std::max<int64_t>(fileSize - block.DataStart(), 0)) +
             " bytes follow)";
  }
  // Reached only when fit holds a value outside the enumeration.
  return {};
}

SetupBlocks ReadSetupBlocks(TStream& file) {
  SetupBlocks blocks;
  blocks.search = SearchForMarker(file, SetupMarker());
  const int64_t size = blocks.search.fileSize;
  if (!blocks.HasPayload()) return blocks;
  blocks.first = ReadPayloadBlock(file, blocks.search.Offset(), size);
  if (blocks.first.fit == BlockFit::kFits) blocks.second = ReadPayloadBlock(file, blocks.first.End(), size);
  return blocks;
}

}  // namespace kq
