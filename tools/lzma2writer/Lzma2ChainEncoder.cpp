/*
 * One liblzma raw LZMA2 encoder runs for the whole archive. Each entry goes BeginEntry, then any
 * number of Put calls, then EndEntry. BeginEntry appends the entry's signature and sets up a fresh
 * branch filter for executables. Put passes content through that filter into the encoder. EndEntry
 * sync-flushes the encoder, so the entry's bytes end there while the dictionary carries on. held_
 * keeps filtered content that the filter could not yet finish.
 */
#include "tools/lzma2writer/Lzma2ChainEncoder.h"

#include <lzma.h>

#include <string>

#include "codecs/lzma2/Lzma2Signature.h"
#include "runtime/Exception.h"
#include "tools/peimage/PeHeaders.h"

namespace kq {
namespace {

// Output grows in 64 KiB steps and is trimmed to what liblzma actually wrote.
constexpr size_t kOutputPiece = 64 * 1024;

[[noreturn]] void Failed(const char* what, lzma_ret ret) {
  throw Exception(std::string("LZMA2 encoder: ") + what + " (liblzma error " +
                  std::to_string(static_cast<int>(ret)) + ")");
}

}  // namespace

uint32_t Lzma2DictionaryFor(int64_t totalBytes) {
  // A negative total counts as empty. The size is capped at the default dictionary and then
  // rounded up to one the signature byte can name.
  const uint64_t wanted = totalBytes < 0 ? 0 : static_cast<uint64_t>(totalBytes);
  return *lzma2::DictionarySize(
      lzma2::DictionaryByteFor(std::min<uint64_t>(wanted, lzma2::kDefaultDictionary)));
}

bool IsX86Image(std::span<const uint8_t> head) {
  const std::optional<PeHeaders> headers = ParsePeHeaders(head);
  return headers && (headers->machine == kMachineI386 || headers->machine == kMachineX64);
}

struct Lzma2ChainEncoder::Stream {
  lzma_stream z = LZMA_STREAM_INIT;
  ~Stream() { lzma_end(&z); }
};

Lzma2ChainEncoder::Lzma2ChainEncoder(const Lzma2Settings& settings)
    : stream_(std::make_unique<Stream>()),
      dictionaryByte_(lzma2::DictionaryByteFor(settings.dictionarySize)) {
  lzma_options_lzma options;
  // Preset 9 extreme is the base; only the dictionary, lp and pb are overridden below.
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME)) {
    throw Exception("LZMA2 encoder: liblzma has no preset 9e");
  }
  // The size comes back from the signature byte, so the encoder uses exactly the dictionary the
  // signature announces.
  options.dict_size = *lzma2::DictionarySize(dictionaryByte_);
  options.lp = settings.lp;
  options.pb = settings.pb;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options},
                                 {LZMA_VLI_UNKNOWN, nullptr}};
  if (const lzma_ret ret = lzma_raw_encoder(&stream_->z, filters); ret != LZMA_OK) {
    Failed("cannot start", ret);
  }
}

Lzma2ChainEncoder::~Lzma2ChainEncoder() = default;

void Lzma2ChainEncoder::BeginEntry(bool x86, std::vector<uint8_t>& out) {
  // The last field is true only for the archive's first entry, the one that starts the chain.
  const lzma2::Signature signature{dictionaryByte_, x86, !started_};
  const auto bytes = signature.Serialize();
  out.insert(out.end(), bytes.begin(), bytes.end());
  started_ = true;
  // The filter runs as a pass of its own before the stream, from the entry's
  // first byte: liblzma's own x86 filter would carry its positions across
  // the entries and cannot be flushed at an entry's end.
  filter_.reset();
  if (x86) filter_.emplace(lzma2::X86BranchFilter::Direction::kEncode);
  held_.clear();
}

void Lzma2ChainEncoder::Put(std::span<const uint8_t> content, std::vector<uint8_t>& out) {
  if (!filter_) {
    Encode(content, false, out);
    return;
  }
  held_.insert(held_.end(), content.begin(), content.end());
  // Convert reports how many leading bytes it has finished. The rest stays in held_ until more
  // content arrives or EndEntry encodes it as it is.
  const size_t done = filter_->Convert(held_);
  Encode({held_.data(), done}, false, out);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
}

void Lzma2ChainEncoder::EndEntry(std::vector<uint8_t>& out) {
  // The filter's last bytes go in as they are.
  Encode(held_, true, out);
  held_.clear();
  filter_.reset();
}

void Lzma2ChainEncoder::Encode(std::span<const uint8_t> bytes, bool flush,
                               std::vector<uint8_t>& out) {
  // An empty piece without a flush is skipped. A flush with no bytes still runs, because it ends
  // the entry.
  if (!flush && bytes.empty()) return;
  lzma_stream& z = stream_->z;
  z.next_in = bytes.data();
  z.avail_in = bytes.size();
  for (;;) {
    const size_t before = out.size();
    out.resize(before + kOutputPiece);
    z.next_out = out.data() + before;
    z.avail_out = kOutputPiece;
    const lzma_ret ret = lzma_code(&z, flush ? LZMA_SYNC_FLUSH : LZMA_RUN);
    out.resize(before + kOutputPiece - z.avail_out);
    // With LZMA_SYNC_FLUSH, liblzma reports LZMA_STREAM_END once everything pending has been
    // written out.
    if (ret == LZMA_STREAM_END) return;  // flushed
    if (ret != LZMA_OK) Failed("cannot encode", ret);
    // Without a flush, the loop ends once all input is consumed. Otherwise it runs until liblzma
    // reports the flush done.
    if (!flush && z.avail_in == 0) return;
  }
}

}  // namespace kq
