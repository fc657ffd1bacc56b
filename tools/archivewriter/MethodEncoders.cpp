// The encoder dispatch: one row per method, read by everything in
// MethodEncoders.h and EntryEncoding.h.
#include "tools/archivewriter/MethodEncoders.h"

#include <array>
#include <memory>
#include <string_view>

#include "archive/MethodTable.h"
#include "codecs/lh5/Lh5Encode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "codecs/rle/RleEncode.h"
#include "tools/archivewriter/ArchiveWriteError.h"
#include "tools/archivewriter/EntryEncoding.h"
#include "tools/lzma2writer/Lzma2ChainEncoder.h"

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
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    RleEncodePiece(piece.bytes, previousByte_, out);
  }

 private:
  uint8_t previousByte_ = 0;
};

class Lzh1Coder : public EntryCoder {
 public:
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    joiner_.Add(piece.parse, writer_);
    writer_.MoveBytesTo(out);
  }
  bool HasPendingBits() const override { return writer_.HasPendingBits(); }
  void Finish(std::vector<uint8_t>& out) override {
    joiner_.Finish(writer_);
    const std::vector<uint8_t> rest = writer_.Finish();
    out.insert(out.end(), rest.begin(), rest.end());
  }

 private:
  Lzh1PieceJoiner joiner_;
  Lzh1SymbolWriter writer_;
};

class Lh5Coder : public EntryCoder {
 public:
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    bits_.Append(piece.bits);
    Move(out);
  }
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
  lh5::BitWriter bits_{bytes_};
};

// The custom method: the entry's part of the LZMA2 stream that runs across
// the archive. Whether the x86 filter applies is judged on the first piece,
// which holds the headers of a program.
class Lzma2ChainCoder : public EntryCoder {
 public:
  explicit Lzma2ChainCoder(Lzma2ChainEncoder& chain) : chain_(chain) {}
  void Append(PreparedPiece& piece, std::vector<uint8_t>& out) override {
    if (!begun_) {
      chain_.BeginEntry(IsX86Image(piece.bytes), out);
      begun_ = true;
    }
    chain_.Put(piece.bytes, out);
  }
  void Finish(std::vector<uint8_t>& out) override {
    if (!begun_) chain_.BeginEntry(false, out);
    chain_.EndEntry(out);
  }

 private:
  Lzma2ChainEncoder& chain_;
  bool begun_ = false;
};

// What a writer does with each method.
struct MethodEncoder {
  // The whole content at once; null for stored.
  std::vector<uint8_t> (*encode)(std::span<const uint8_t> content, int level);
  // How much input before and after a piece its encoding looks at.
  size_t pieceHistory;
  size_t pieceLookahead;
  // The work on one piece that may run on any thread.
  PreparedPiece (*preparePiece)(int level, std::span<const uint8_t> history,
                                std::vector<uint8_t> piece, std::span<const uint8_t> lookahead);
  // The in-order part for one entry.
  std::unique_ptr<EntryCoder> (*makeCoder)();
};

PreparedPiece PieceAsItIs(int, std::span<const uint8_t>, std::vector<uint8_t> piece,
                          std::span<const uint8_t>) {
  PreparedPiece prepared;
  prepared.bytes = std::move(piece);
  return prepared;
}

PreparedPiece Lzh1Piece(int level, std::span<const uint8_t> history, std::vector<uint8_t> piece,
                        std::span<const uint8_t> lookahead) {
  PreparedPiece prepared;
  prepared.parse = Lzh1ParsePiece(history, piece, lookahead, level);
  return prepared;
}

PreparedPiece Lh5Piece(int level, std::span<const uint8_t> history, std::vector<uint8_t> piece,
                       std::span<const uint8_t>) {
  PreparedPiece prepared;
  prepared.bits = Lh5EncodePiece(history, piece, level);
  return prepared;
}

template <class Coder>
std::unique_ptr<EntryCoder> MakeCoder() {
  return std::make_unique<Coder>();
}

// Indexed by method number; the custom method has an empty row. Which rows
// were filled is recorded beside them, so the check below compares no
// function addresses (GCC refuses that in a constant expression when it keeps
// null-pointer checks, as under UBSan).
struct MethodEncoderTable {
  std::array<MethodEncoder, kMethodCount> rows{};
  std::array<bool, kMethodCount> codesPieces{};
  std::array<bool, kMethodCount> codesWhole{};

  constexpr void SetPieceCoding(uint8_t method, MethodEncoder row) {
    rows[method] = row;
    codesPieces[method] = true;
  }
  constexpr void SetFullCoding(uint8_t method, MethodEncoder row) {
    SetPieceCoding(method, row);
    codesWhole[method] = true;
  }
};

constexpr MethodEncoderTable kMethodEncoders = [] {
  MethodEncoderTable table;
  table.SetPieceCoding(kMethodStored, {nullptr, 0, 0, &PieceAsItIs, &MakeCoder<StoredCoder>});
  table.SetFullCoding(
      kMethodRle, {[](std::span<const uint8_t> content, int) { return RleEncode(content); }, 0, 0,
                   &PieceAsItIs, &MakeCoder<RleCoder>});
  table.SetFullCoding(
      kMethodLzh1,
      {[](std::span<const uint8_t> content, int level) { return Lzh1Encode(content, level); },
       kLzh1PieceHistory, kLzh1PieceLookahead, &Lzh1Piece, &MakeCoder<Lzh1Coder>});
  // The custom method's pieces go to the archive's one LZMA2 stream in order
  // (MakeChainCoder).
  table.SetPieceCoding(kMethodCustom, {nullptr, 0, 0, &PieceAsItIs, nullptr});
  table.SetFullCoding(kMethodLh5,
                      {&Lh5Encode, kLh5PieceHistory, 0, &Lh5Piece, &MakeCoder<Lh5Coder>});
  return table;
}();

// Every built-in method has a whole-content encoder, and every method has the
// piece-by-piece coding (the custom one as the LZMA2 chain).
consteval bool EncodersCoverTheMethods() {
  for (const MethodInfo& method : kMethods) {
    if (kMethodEncoders.codesWhole[method.number] != (method.kind == MethodKind::BuiltIn))
      return false;
    if (!kMethodEncoders.codesPieces[method.number]) return false;
  }
  return true;
}
static_assert(EncodersCoverTheMethods());

// The row of a method a writer can produce; raises for any other.
const MethodEncoder& WritableRow(uint8_t method) {
  if (!IsWritableMethod(method))
    throw EArchiveWriteError("method " + MethodLabel(method) + " cannot be written");
  return kMethodEncoders.rows[method];
}

// The name a writer takes for the custom method: the coding it writes.
constexpr std::string_view kChainName = "LZMA2";

// "NON, RLE, LZH, LZMA2, LH5": the names a writer takes, for messages.
std::string WritableIds() {
  std::string list;
  for (const MethodInfo& method : kMethods) {
    if (!IsWritableMethod(method.number)) continue;
    if (!list.empty()) list += ", ";
    list += method.kind == MethodKind::Custom ? kChainName : method.id;
  }
  return list;
}

}  // namespace

bool IsWritableMethod(uint8_t method) {
  return method < kMethodCount && kMethodEncoders.codesPieces[method];
}

uint8_t WritableMethod(const std::string& methodId) {
  if (methodId == kChainName || methodId == "LZMA") return kMethodCustom;
  const MethodInfo* method = FindMethodById(methodId);
  if (method != nullptr && method->kind == MethodKind::Custom) method = nullptr;
  if (method == nullptr || !IsWritableMethod(method->number))
    throw EArchiveWriteError("unknown method \"" + methodId + "\" (use one of " + WritableIds() +
                             ")");
  return method->number;
}

std::vector<uint8_t> EncodeContent(uint8_t method, std::span<const uint8_t> content, int level) {
  const auto encode = WritableRow(method).encode;
  if (encode == nullptr)
    throw EArchiveWriteError("method " + MethodLabel(method) + " has no encoder");
  return encode(content, level);
}

size_t PieceHistory(uint8_t method) {
  return WritableRow(method).pieceHistory;
}

size_t PieceLookahead(uint8_t method) {
  return WritableRow(method).pieceLookahead;
}

PreparedPiece PreparePiece(uint8_t method, int level, std::span<const uint8_t> history,
                           std::vector<uint8_t> piece, std::span<const uint8_t> lookahead) {
  return WritableRow(method).preparePiece(level, history, std::move(piece), lookahead);
}

std::unique_ptr<EntryCoder> MakeEntryCoder(uint8_t method) {
  const auto make = WritableRow(method).makeCoder;
  if (make == nullptr) throw EArchiveWriteError("method " + MethodLabel(method) + " needs its chain");
  return make();
}

std::unique_ptr<EntryCoder> MakeChainCoder(Lzma2ChainEncoder& chain) {
  return std::make_unique<Lzma2ChainCoder>(chain);
}

}  // namespace kq
