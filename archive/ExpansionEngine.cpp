#include "archive/ExpansionEngine.h"

#include <cstring>
#include <memory>
#include <span>

#include "archive/ArchiveFormat.h"
#include "archive/InstCompressErrors.h"
#include "archive/MethodDecoders.h"
#include "runtime/SystemServices.h"

namespace kq {
namespace {

constexpr int32_t kBlockSize = 8192;
constexpr int32_t kOutputAllowance = 0x7FFFFFFF;

// Percentage in 32-bit integer arithmetic; exact for small wholes, and free of
// overflow for large ones by dividing the whole first.
int32_t PercentOf(int32_t part, int32_t whole) {
  if (whole <= 100000) return part * 100 / whole;
  return part / (whole / 100);
}

// The state of one expansion run, and the byte port the decoders use. The
// fast paths of ReadCodecByte and WriteCodecByte are a pointer compare and a
// load or store; everything else happens once per 8 KiB block.
class ExpansionEngine {
 public:
  ExpansionEngine(const EngineSettings& settings, TStream& dest, TStream& source,
                  int32_t compressedSize, int32_t expandedSize, uint8_t method, bool descramble)
      : sourceStream_(source),
        destStream_(dest),
        progressEvent_(settings.progressEvent),
        compressedRemaining_(compressedSize > 0 ? compressedSize : 0),
        descrambleInput_(descramble && settings.key != 0),
        blameKeyForBadTables_(settings.keyLocked),
        blameKeyForOverrun_(settings.keyLocked && descramble),
        key_(settings.key),
        compressedSize_(compressedSize),
        expandedSize_(expandedSize),
        readPastEndLimit_(settings.stopAtInputOverrun ? ReadPastEndAllowance(method) : -1),
        inputBuffer_(std::make_unique_for_overwrite<uint8_t[]>(kBlockSize)),
        outputBuffer_(std::make_unique_for_overwrite<uint8_t[]>(kBlockSize)) {
    inPos_ = inEnd_ = inputBuffer_.get();
    outPos_ = outputBuffer_.get();
    SetOutputEnd();
  }

  uint8_t ReadCodecByte() {
    if (inPos_ != inEnd_) [[likely]]
      return *inPos_++;
    return Refill();
  }
  bool InputExhausted() const { return inputExhausted_; }
  void WriteCodecByte(uint8_t b) {
    if (outPos_ == outEnd_) [[unlikely]]
      MakeRoomForOutput();
    *outPos_++ = b;
  }
  // Out of line: the decoders call it from many places.
  [[noreturn, gnu::noinline, gnu::cold]] void RaiseBadDecodeTable() {
    if (blameKeyForBadTables_) Raise<EInvalidKey>();
    Raise<ELZHBadDecodeTable>();
  }

  // The rest of the current input block, already descrambled; taking from it
  // never refills.
  std::span<const uint8_t> HeldInput() const {
    return {inPos_, static_cast<size_t>(inEnd_ - inPos_)};
  }
  void TakeHeldInput(size_t n) { inPos_ += n; }

  // The same as n calls of WriteCodecByte: a full block is written, or the
  // allowance raises, when the byte after it arrives.
  void WriteCodecBytes(const uint8_t* bytes, size_t n) {
    while (n != 0) {
      if (outPos_ == outEnd_) MakeRoomForOutput();
      const size_t room = static_cast<size_t>(outEnd_ - outPos_);
      const size_t k = n < room ? n : room;
      std::memcpy(outPos_, bytes, k);
      outPos_ += k;
      bytes += k;
      n -= k;
    }
  }

  // Writes what is left in the output block and returns the byte sum of the
  // whole run.
  uint32_t Finish() {
    const auto pending = static_cast<int32_t>(outPos_ - outputBuffer_.get());
    outputSum_ += ByteSum({outputBuffer_.get(), static_cast<size_t>(pending)});
    if (pending > 0) destStream_.WriteBuffer(outputBuffer_.get(), pending);
    return outputSum_;
  }

 private:
  uint8_t Refill() {
    inputExhausted_ = true;
    if (compressedRemaining_ == 0) return NoInput();
    const int32_t request = compressedRemaining_ < kBlockSize ? compressedRemaining_ : kBlockSize;
    const int32_t n = sourceStream_.Read(inputBuffer_.get(), request);
    compressedRemaining_ -= n;
    if (n <= 0) return NoInput();
    inPos_ = inputBuffer_.get();
    inEnd_ = inPos_ + n;
    // Every byte of a block is eventually handed out in order, so the block
    // can be descrambled as a whole.
    if (descrambleInput_) {
      ScrambleWithKey({inPos_, static_cast<size_t>(n)}, RotatedKey());
      keyPosition_ = (keyPosition_ + n) & 3;
    }
    if (progressEvent_.Assigned()) {
      bytesReadSoFar_ += n;
      int32_t percentageDone = PercentOf(bytesReadSoFar_, bytesReadSoFar_ + compressedRemaining_);
      progressEvent_(percentageDone);
      if (percentageDone == -1) return 0;  // cancelled: the block stays for later reads
    }
    SleepZero();
    inputExhausted_ = false;
    return *inPos_++;
  }

  // A read that found no input. Normally that ends the input. With the
  // component's StopAtInputOverrun, the bytes a valid stream reads past its
  // end are answered with zeros (the bits a decoder takes at the end of its
  // input anyway) without ending it, and a read beyond them raises: the
  // decoder needs input the entry does not have.
  uint8_t NoInput() {
    if (readPastEndLimit_ < 0) return 0;
    if (readsPastEnd_ == readPastEndLimit_) {
      const int64_t produced = blocksWritten_ * kBlockSize + (outPos_ - outputBuffer_.get());
      if (blameKeyForOverrun_) Raise<EInvalidKey>();
      Raise<EInputOverrun>(compressedSize_, produced, expandedSize_);
    }
    ++readsPastEnd_;
    inputExhausted_ = false;
    return 0;
  }

  // The key as a 32-bit value whose lowest byte is the key byte for the next
  // input byte.
  int32_t RotatedKey() const {
    const auto k = static_cast<uint32_t>(key_);
    const unsigned shift = 8u * keyPosition_;
    return static_cast<int32_t>(shift == 0 ? k : (k >> shift) | (k << (32u - shift)));
  }

  // Called when the write position meets the fast-path end: either the block
  // is full, or the run's output allowance ends inside this block.
  void MakeRoomForOutput() {
    if (outPos_ == outputBuffer_.get() + kBlockSize && outputLeftAfterBlock_ > 0) {
      SleepZero();
      outputSum_ += ByteSum({outputBuffer_.get(), static_cast<size_t>(kBlockSize)});
      destStream_.WriteBuffer(outputBuffer_.get(), kBlockSize);
      ++blocksWritten_;
      outPos_ = outputBuffer_.get();
      SetOutputEnd();
      return;
    }
    Raise<EUnableToCompress>();
  }

  // Places the fast-path end at the block's end or, in the block where the
  // output allowance runs out, right after the last byte allowed.
  void SetOutputEnd() {
    const int32_t inBlock = outputLeftAfterBlock_ < kBlockSize ? outputLeftAfterBlock_ : kBlockSize;
    outEnd_ = outPos_ + inBlock;
    outputLeftAfterBlock_ -= inBlock;
  }

  TStream& sourceStream_;
  TStream& destStream_;
  const TShowProgressEvent progressEvent_;  // copied: later changes do not affect this run
  int32_t compressedRemaining_;
  int32_t bytesReadSoFar_ = 0;
  uint32_t outputSum_ = 0;
  const bool descrambleInput_;
  const bool blameKeyForBadTables_;
  const bool blameKeyForOverrun_;
  const int32_t key_;
  unsigned keyPosition_ = 0;
  const int32_t compressedSize_;
  const int32_t expandedSize_;
  const int32_t readPastEndLimit_;  // -1: off
  int32_t readsPastEnd_ = 0;
  int64_t blocksWritten_ = 0;
  bool inputExhausted_ = false;
  int32_t outputLeftAfterBlock_ = kOutputAllowance;
  std::unique_ptr<uint8_t[]> inputBuffer_;
  std::unique_ptr<uint8_t[]> outputBuffer_;
  uint8_t* inPos_;
  uint8_t* inEnd_;
  uint8_t* outPos_;
  uint8_t* outEnd_ = nullptr;
};

static_assert(HeldInputPort<ExpansionEngine> && BulkOutputPort<ExpansionEngine>);

// Appends the decimal text of `value`. It divides in 16-bit steps, so that
// the 32-bit launcher, which links this message, needs no 64-bit division
// routine from the compiler's library for it.
void AppendDecimal(std::string& text, int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0) text += '-';
  char digits[20];
  int count = 0;
  do {
    uint64_t quotient = 0;
    uint32_t remainder = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
      const uint32_t part = remainder << 16 | static_cast<uint32_t>(magnitude >> shift & 0xFFFF);
      quotient |= static_cast<uint64_t>(part / 10) << shift;
      remainder = part % 10;
    }
    digits[count++] = static_cast<char>('0' + remainder);
    magnitude = quotient;
  } while (magnitude != 0);
  while (count > 0) text += digits[--count];
}

std::string InputOverrunMessage(int32_t compressedSize, int64_t produced, int32_t expandedSize) {
  std::string text = "Damaged data: the decoder needs more input than the entry's ";
  AppendDecimal(text, compressedSize);
  text += " data bytes, after ";
  AppendDecimal(text, produced);
  text += " of ";
  AppendDecimal(text, expandedSize);
  text += " bytes";
  return text;
}

}  // namespace

EInputOverrun::EInputOverrun(int32_t compressedSize, int64_t produced, int32_t expandedSize)
    : Exception(InputOverrunMessage(compressedSize, produced, expandedSize)) {}

void RunCodec(const EngineSettings& settings, TStream& dest, TStream& source,
              int32_t compressedSize, int32_t expandedSize, uint8_t method, int32_t& checksum,
              bool descramble) {
  ExpansionEngine engine(settings, dest, source, compressedSize, expandedSize, method, descramble);
  if (const MethodDecoder<ExpansionEngine> decode = DecoderFor<ExpansionEngine>(method))
    decode(engine, expandedSize);
  checksum = static_cast<int32_t>(engine.Finish());
}

}  // namespace kq
