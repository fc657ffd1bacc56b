/*
 * Turns an entry's pieces into method data. PreparePiece does the work that depends only on a
 * piece and its history. An EntryCoder then appends the prepared pieces in order to the entry's
 * bytes, carrying the state that crosses pieces (RLE's last byte, a bit writer's partial byte).
 * After the last piece, Finish is called.
 */
#include "tools/writer/EntryEncoding.h"

#include "archive/ArchiveFormat.h"
#include "codecs/lh5/Lh5Encode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "codecs/rle/RleEncode.h"

namespace kq {
namespace {

class StoredCoder : public EntryCoder {
 public:
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
  }
};

class RleCoder : public EntryCoder {
 public:
  // previousByte_ lets a run continue across a piece boundary. This is why RLE is encoded here and
  // not in PreparePiece.
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    RleEncodePiece(piece.bytes, previousByte_, out);
  }

 private:
  uint8_t previousByte_ = 0;
};

class Lzh1Coder : public EntryCoder {
 public:
  // Each piece's tokens go through the one writer, so codes continue across pieces. Only whole
  // bytes are moved out.
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    for (const Lzh1Token& token : piece.tokens) writer_.Put(token);
    writer_.MoveBytesTo(out);
  }
  bool HasPendingBits() const override { return writer_.HasPendingBits(); }
  void Finish(std::vector<uint8_t>& out) override {
    const std::vector<uint8_t> rest = writer_.Finish();
    out.insert(out.end(), rest.begin(), rest.end());
  }

 private:
  Lzh1SymbolWriter writer_;
};

class Lh5Coder : public EntryCoder {
 public:
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    bits_.Append(piece.bits);
    Move(out);
  }
  // True while the written bits stop partway through a byte. For example, 13 bits leave 5 pending.
  bool HasPendingBits() const override { return bits_.BitCount() % 8 != 0; }
  void Finish(std::vector<uint8_t>& out) override {
    bits_.Flush();
    Move(out);
  }

 private:
  void Move(std::vector<uint8_t>& out) {
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
  }
  std::vector<uint8_t> bytes_;
  // bits_ writes into bytes_. It is declared after bytes_ so that the vector exists when bits_ is
  // constructed.
  lh5::BitWriter bits_{bytes_};
};

}  // namespace

// How many earlier bytes a method's piece encoder looks back at. Stored and RLE need none.
size_t PieceHistory(uint8_t method) {
  switch (method) {
    case kMethodLh5:
      return kLh5PieceHistory;
    case kMethodLzh1:
      return kLzh1PieceHistory;
    default:
      return 0;
  }
}

// LZH methods parse against history at the given level. Every other method keeps the raw bytes for
// its coder.
PreparedPiece PreparePiece(uint8_t method, int level, std::span<const uint8_t> history,
                           std::vector<uint8_t> piece) {
  PreparedPiece prepared;
  switch (method) {
    case kMethodLh5:
      prepared.bits = Lh5EncodePiece(history, piece, level);
      break;
    case kMethodLzh1:
      prepared.tokens = Lzh1ParsePiece(history, piece, level);
      break;
    default:
      prepared.bytes = std::move(piece);
      break;
  }
  return prepared;
}

std::unique_ptr<EntryCoder> MakeEntryCoder(uint8_t method) {
  switch (method) {
    case kMethodLh5:
      return std::make_unique<Lh5Coder>();
    case kMethodLzh1:
      return std::make_unique<Lzh1Coder>();
    case kMethodRle:
      return std::make_unique<RleCoder>();
    default:
      return std::make_unique<StoredCoder>();
  }
}

}  // namespace kq
