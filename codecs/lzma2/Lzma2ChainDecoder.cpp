/*
 * Expands custom-coded archive entries whose data are pieces of one chained LZMA2 stream, where a
 * later entry may go on from the dictionary left by earlier ones. Expand is hooked into the
 * component by Attach. It first uses CatchUp to walk the records from the last position decoded to
 * the asked entry, decoding each custom entry in between without output so the dictionary is
 * filled. Then DecodeEntry runs the XZ Embedded raw decoder and the optional x86 filter and sums
 * the bytes. `live_` and `nextRecordAt_` carry the stream's state from one call to the next.
 */
#include "codecs/lzma2/Lzma2ChainDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/ArchiveFormat.h"

extern "C" {
#include "xz.h"
// XZ Embedded's raw LZMA2 decoder (xz_private.h declares these for C).
struct xz_dec_lzma2;
struct xz_dec_lzma2* xz_dec_lzma2_create(enum xz_mode mode, uint32_t dict_max);
enum xz_ret xz_dec_lzma2_reset(struct xz_dec_lzma2* s, uint8_t props);
enum xz_ret xz_dec_lzma2_run(struct xz_dec_lzma2* s, struct xz_buf* b);
void xz_dec_lzma2_end(struct xz_dec_lzma2* s);
}

namespace kq {
namespace lzma2 {

// Checks the signature in order: two magic bytes, the coding number, the dictionary byte, and the
// flags byte.
Signature ParseSignature(std::span<const uint8_t, kSignatureSize> b) {
  if (b[0] != kMagic[0] || b[1] != kMagic[1]) {
    throw ECustomCodingError("The entry's data is not in a custom coding this reader knows "
                             "(no coding signature)");
  }
  if (b[2] != kCodingLzma2Chain) {
    throw ECustomCodingError("The entry's data is in custom coding " + std::to_string(b[2]) +
                             ", which this reader does not know (it knows 1, LZMA2)");
  }
  // An unknown dictionary byte and a size over the limit both get the limit message.
  const std::optional<uint32_t> size = DictionarySize(b[3]);
  if (!size || *size > kLargestDictionary) {
    throw ECustomCodingError("The entry's LZMA2 data asks for a dictionary over the limit of " +
                             std::to_string(kLargestDictionary >> 20) + " MiB");
  }
  // Any set flag bit besides the x86 and stream-start bits is refused.
  if ((b[4] & ~(kFlagX86 | kFlagStartsStream)) != 0) {
    throw ECustomCodingError("The entry's LZMA2 data names a filter this reader does not know");
  }
  return {b[3], (b[4] & kFlagX86) != 0, (b[4] & kFlagStartsStream) != 0};
}

}  // namespace lzma2

namespace {

// Input and output are read and written in chunks of this size; the output buffer has kFilterCarry
// extra bytes so held filter bytes plus a full chunk fit.
constexpr size_t kChunk = 64 * 1024;
// The x86 filter holds back at most four bytes between calls.
constexpr size_t kFilterCarry = 4;

[[noreturn]] void Damaged(const std::string& what) {
  throw ECustomCodingError("Damaged LZMA2 data: " + what);
}

}  // namespace

// Owns the C decoder state; the deleter hands it back to xz_dec_lzma2_end.
struct Lzma2ChainDecoder::Decoder {
  struct Free {
    void operator()(xz_dec_lzma2* s) const { xz_dec_lzma2_end(s); }
  };
  std::unique_ptr<xz_dec_lzma2, Free> state;
};

Lzma2ChainDecoder::Lzma2ChainDecoder(int64_t archiveStart)
    : archiveStart_(archiveStart),
      nextRecordAt_(archiveStart + ArchiveHeader::kSize),
      decoder_(std::make_unique<Decoder>()),
      input_(std::make_unique_for_overwrite<uint8_t[]>(kChunk)),
      output_(std::make_unique_for_overwrite<uint8_t[]>(kChunk + kFilterCarry)) {}

Lzma2ChainDecoder::~Lzma2ChainDecoder() = default;

// The handler captures `this`, so this decoder must outlive any call the component makes to
// OnExpand; the name argument is ignored.
void Lzma2ChainDecoder::Attach(TKQInstCompress& component) {
  component_ = &component;
  component.OnExpand = [this](TStream& dest, TStream& source, int32_t sourceSize,
                              int32_t destSize, const String&, int32_t& checksum) {
    Expand(dest, source, sourceSize, destSize, checksum);
  };
}

void Lzma2ChainDecoder::Expand(TStream& dest, TStream& source, int32_t sourceSize,
                               int32_t destSize, int32_t& checksum) {
  const int64_t dataAt = source.Position();
  // An entry at or before the last one decoded: start again from the first.
  if (!live_ || dataAt < nextRecordAt_) {
    live_ = false;
    nextRecordAt_ = archiveStart_ + ArchiveHeader::kSize;
  }
  // Expects `source` to be positioned at the entry's data.
  CatchUp(source, dataAt);
  const uint32_t sum = DecodeEntry(source, sourceSize, destSize, &dest);
  // Points at the next record, so expanding entries in archive order needs no catch-up decoding:
  // the next CatchUp reads one header, finds its data at the asked position, and returns.
  nextRecordAt_ = dataAt + sourceSize;
  checksum = static_cast<int32_t>(sum);
}

// Each record's data begin after its header and name; the walk must land exactly on `dataAt`, and
// an overshoot means `dataAt` is no entry's data.
void Lzma2ChainDecoder::CatchUp(TStream& source, int64_t dataAt) {
  for (;;) {
    source.SetPosition(nextRecordAt_);
    EntryHeader::Bytes bytes;
    if (source.Read(bytes.data(), EntryHeader::kSize) != EntryHeader::kSize) {
      throw ECustomCodingError("The archive's records do not lead to the entry asked for");
    }
    const EntryHeader record = EntryHeader::Parse(bytes);
    if (record.NameLength < 0 || record.CompressedSize < 0) {
      throw ECustomCodingError("The archive's records do not lead to the entry asked for");
    }
    const int64_t at = nextRecordAt_ + EntryHeader::kSize + record.NameLength;
    if (at >= dataAt) {
      if (at != dataAt) {
        throw ECustomCodingError("The archive's records do not lead to the entry asked for");
      }
      source.SetPosition(dataAt);
      return;
    }
    source.SetPosition(at);
    // Entries of other methods are stepped over without decoding.
    if (record.Method == kMethodCustom) {
      // Decoded only for the dictionary; its checksum is judged all the same.
      uint32_t sum = 0;
      try {
        sum = DecodeEntry(source, record.CompressedSize, record.ExpandedSize, nullptr);
      } catch (const ECustomCodingError& e) {
        throw ECustomCodingError("An earlier entry of the LZMA2 stream fails: " + e.Message());
      }
      // The checksum is compared only when LockFlag is 0 or less; a mismatch also forces the next
      // Expand to start over from the first record.
      if (record.LockFlag <= 0 && static_cast<int32_t>(sum) != record.Checksum) {
        live_ = false;
        throw ECustomCodingError("Bad checksum in an earlier entry of the LZMA2 stream");
      }
    }
    nextRecordAt_ = at + record.CompressedSize;
  }
}

// The decoder state is created once, with the largest dictionary allowed, and reused; each stream
// only resets it with its own dictionary byte.
void Lzma2ChainDecoder::StartStream(const lzma2::Signature& signature) {
  if (!decoder_->state) {
    decoder_->state.reset(xz_dec_lzma2_create(XZ_DYNALLOC, lzma2::kLargestDictionary));
    if (!decoder_->state) throw ECustomCodingError("Not enough memory for the LZMA2 decoder");
  }
  const xz_ret ret = xz_dec_lzma2_reset(decoder_->state.get(), signature.dictionaryByte);
  if (ret == XZ_MEM_ERROR) {
    throw ECustomCodingError("Not enough memory for the LZMA2 decoder's dictionary");
  }
  if (ret != XZ_OK) Damaged("the decoder refuses its dictionary size");
  dictionaryByte_ = signature.dictionaryByte;
  live_ = true;
}

void Lzma2ChainDecoder::ReportProgress(int64_t read, int64_t total) const {
  if (component_ == nullptr || !component_->OnShowProgress.Assigned() || total <= 0) return;
  // For example, 32,768 of 131,072 bytes read gives 25; a computed value is never negative, so -1
  // after the call comes from the handler and cancels the expansion.
  auto percentage = static_cast<int32_t>(read * 100 / total);
  component_->OnShowProgress(percentage);
  if (percentage == -1) throw ECustomCodingError("The expansion was cancelled");
}

// Bytes are summed even with no destination, so catch-up entries can still be checked against
// their checksums.
void Lzma2ChainDecoder::Emit(TStream* dest, std::span<const uint8_t> bytes, uint32_t& sum) {
  if (bytes.empty()) return;
  sum = ByteSum(bytes, sum);
  if (dest) dest->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

uint32_t Lzma2ChainDecoder::DecodeEntry(TStream& source, int32_t sourceSize, int32_t destSize,
                                        TStream* dest) {
  // Any failure below leaves the stream unusable; only a whole entry keeps it.
  const bool wasLive = live_;
  // Cleared before any check, so every throw below leaves the stream unusable.
  live_ = false;
  if (sourceSize < static_cast<int32_t>(lzma2::kSignatureSize)) {
    throw ECustomCodingError("The entry's data is too short for its coding signature");
  }
  std::array<uint8_t, lzma2::kSignatureSize> head;
  source.ReadBuffer(head.data(), static_cast<int32_t>(head.size()));
  const lzma2::Signature signature = lzma2::ParseSignature(head);
  if (signature.startsStream) {
    StartStream(signature);
  } else if (!wasLive) {
    throw ECustomCodingError(
        "The entry's LZMA2 data goes on from an earlier entry, and no earlier entry starts it");
  } else if (signature.dictionaryByte != dictionaryByte_) {
    Damaged("the entry's dictionary size differs from its stream's");
  }
  live_ = false;  // until the entry is whole

  lzma2::X86BranchFilter filter(lzma2::X86BranchFilter::Direction::kDecode);
  int64_t inputLeft = sourceSize - static_cast<int32_t>(lzma2::kSignatureSize);
  // A negative expanded size counts as 0.
  int64_t outputLeft = destSize < 0 ? 0 : destSize;
  size_t held = 0;  // bytes at the output's front that the filter has not finished
  uint32_t sum = 0;
  xz_buf buf{input_.get(), 0, 0, nullptr, 0, 0};
  for (;;) {
    if (buf.in_pos == buf.in_size && inputLeft > 0) {
      const auto want = static_cast<int32_t>(std::min<int64_t>(inputLeft, kChunk));
      source.ReadBuffer(input_.get(), want);
      inputLeft -= want;
      // Progress is reported only for the entry asked for, not during catch-up decoding.
      if (dest) ReportProgress(sourceSize - inputLeft, sourceSize);
      buf.in_pos = 0;
      buf.in_size = static_cast<size_t>(want);
    }
    const size_t inBefore = buf.in_pos;
    // New output goes after the held bytes, so the filter sees them joined with what follows.
    buf.out = output_.get() + held;
    buf.out_pos = 0;
    // Capping the output at what the entry has left keeps the decoder from writing past the
    // entry's size.
    buf.out_size = static_cast<size_t>(std::min<int64_t>(outputLeft, kChunk));
    const xz_ret ret = xz_dec_lzma2_run(decoder_->state.get(), &buf);
    const size_t produced = buf.out_pos;
    outputLeft -= static_cast<int64_t>(produced);
    size_t ready = held + produced;
    if (signature.x86) {
      // Convert returns how many bytes it finished; the rest move to the front. For example,
      // 65,540 ready and 65,537 done leaves 3 held.
      const size_t done = filter.Convert({output_.get(), ready});
      Emit(dest, {output_.get(), done}, sum);
      std::memmove(output_.get(), output_.get() + done, ready - done);
      held = ready - done;
    } else {
      Emit(dest, {output_.get(), ready}, sum);
    }
    const bool inputDone = inputLeft == 0 && buf.in_pos == buf.in_size;
    // The stream may end only exactly at the entry's end; `live_` stays false, so the next entry
    // must start a stream.
    if (ret == XZ_STREAM_END) {
      if (outputLeft != 0 || !inputDone) Damaged("the stream ends inside the entry");
      break;
    }
    if (ret != XZ_OK) Damaged("the decoder finds the data invalid");
    // Both sides used up while the stream goes on: the next entry may continue it.
    if (outputLeft == 0 && inputDone) {
      live_ = true;
      break;
    }
    // A call that neither consumed input nor produced output cannot progress.
    if (produced == 0 && buf.in_pos == inBefore) {
      if (outputLeft == 0) Damaged("the data holds more than the entry's size");
      Damaged("the data ends before the entry's size is reached");
    }
  }
  // The last bytes of an executable entry stay as they are.
  Emit(dest, {output_.get(), held}, sum);
  return sum;
}

}  // namespace kq
