// The custom method's decoder: LZMA2 data chained across the entries of an
// archive (Lzma2Signature.h), expanded through a TKQInstCompress's OnExpand.
// The dictionary runs on from one entry to the next, so the entries are
// decoded in archive order: a request for a later entry first decodes the
// entries before it (and discards what they expand to), a request for an
// earlier one starts again from the archive's first entry.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "archive/InstCompress.h"
#include "codecs/lzma2/Lzma2Signature.h"
#include "codecs/lzma2/X86BranchFilter.h"
#include "runtime/Exception.h"
#include "runtime/Stream.h"

namespace kq {

// The data of a custom entry that this reader cannot expand: an unknown
// signature or coding, a dictionary over the limit, a damaged or cut-off
// stream, or a chain broken in the middle.
class ECustomCodingError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ECustomCodingError"; }
};

class Lzma2ChainDecoder {
 public:
  // `archiveStart`: where the archive's header lies in the stream that the
  // component reads (and hands to OnExpand).
  explicit Lzma2ChainDecoder(int64_t archiveStart = 0);
  ~Lzma2ChainDecoder();
  Lzma2ChainDecoder(const Lzma2ChainDecoder&) = delete;
  Lzma2ChainDecoder& operator=(const Lzma2ChainDecoder&) = delete;

  // Makes this decoder the component's OnExpand handler. It must live as long
  // as the component expands entries. The share of an entry's data read so
  // far goes to the component's OnShowProgress, as with the built-in
  // methods; an answer of -1 stops the entry with ECustomCodingError.
  void Attach(TKQInstCompress& component);

  // The OnExpand handler: expands the entry whose data starts at `source`'s
  // position into `dest` and returns the byte sum of what it wrote. Leaves
  // `source` behind the entry's data.
  void Expand(TStream& dest, TStream& source, int32_t sourceSize, int32_t destSize,
              int32_t& checksum);

 private:
  struct Decoder;
  // Decodes one entry's data from `source`'s position; writes to `dest`
  // unless it is null. Returns the byte sum.
  uint32_t DecodeEntry(TStream& source, int32_t sourceSize, int32_t destSize, TStream* dest);
  void StartStream(const lzma2::Signature& signature);
  // Decodes the custom entries between the last one decoded and the one
  // whose data starts at `dataAt`.
  void CatchUp(TStream& source, int64_t dataAt);
  // Writes `bytes`, adds them to `sum`.
  static void Emit(TStream* dest, std::span<const uint8_t> bytes, uint32_t& sum);

  // Reports the share of the entry's data read; raises when cancelled.
  void ReportProgress(int64_t read, int64_t total) const;

  const TKQInstCompress* component_ = nullptr;
  int64_t archiveStart_;
  // Where the record after the last entry decoded lies; the stream is
  // usable only while `live_`.
  int64_t nextRecordAt_;
  bool live_ = false;
  uint8_t dictionaryByte_ = 0;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<uint8_t[]> output_;
};

}  // namespace kq
