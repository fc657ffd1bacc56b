// The decoder of every built-in method, over any codec port: the expansion
// engine dispatches through it, and the benchmark and tests can drive the
// same decoders with a port of their own. Encoders live elsewhere
// (tools/archivewriter/MethodEncoders.h), so nothing that includes this links one.
#pragma once

#include <array>
#include <cstdint>

#include "archive/MethodTable.h"
#include "codecs/common/CodecPort.h"
#include "codecs/lh5/Lh5Decode.h"
#include "codecs/lzh1/Lzh1Decode.h"
#include "codecs/rle/RleDecode.h"

namespace kq {

// Expands one entry from `port`; RLE ends with the input and takes no size.
template <CodecPort Port>
using MethodDecoder = void (*)(Port& port, int32_t expandedSize);

// Indexed by method number; null where no codec of ours expands the method.
// `present` records which slots were filled, so the check below need not
// compare function addresses in a constant expression (GCC refuses that when
// null-pointer checks are kept, as under UBSan).
template <CodecPort Port>
struct MethodDecoderTable {
  std::array<MethodDecoder<Port>, kMethodCount> decoders{};
  std::array<bool, kMethodCount> present{};

  constexpr void Set(uint8_t method, MethodDecoder<Port> decoder) {
    decoders[method] = decoder;
    present[method] = true;
  }
};

template <CodecPort Port>
inline constexpr MethodDecoderTable<Port> kMethodDecoders = [] {
  MethodDecoderTable<Port> table;
  table.Set(kMethodRle, [](Port& port, int32_t) { RleDecode(port); });
  table.Set(kMethodLzh1, &Lzh1Decode<Port>);
  table.Set(kMethodLh5, &Lh5Decode<Port>);
  return table;
}();

// Bytes past the end of an entry's data that the method's decoder reads on a
// valid stream: LZH5 keeps 16 bits in hand, so it takes two bytes beyond the
// last bit it uses; LZH1 fetches a byte whenever a read starts with 8 bits or
// fewer (a read of 0 bits included), so two at most (one in every stream our
// tests have measured). -1: not limited; RLE ends at the end of its input.
inline constexpr std::array<int32_t, kMethodCount> kReadPastEndAllowance = [] {
  std::array<int32_t, kMethodCount> allowance{};
  allowance.fill(-1);
  allowance[kMethodLzh1] = 2;
  allowance[kMethodLh5] = 2;
  return allowance;
}();

constexpr int32_t ReadPastEndAllowance(uint8_t method) {
  return method < kMethodCount ? kReadPastEndAllowance[method] : -1;
}

// True when exactly the built-in methods have a decoder.
template <CodecPort Port>
consteval bool DecodersCoverBuiltInMethods() {
  for (const MethodInfo& method : kMethods) {
    const bool hasDecoder = kMethodDecoders<Port>.present[method.number];
    if (hasDecoder != (method.kind == MethodKind::BuiltIn)) return false;
  }
  return true;
}

// The decoder of a method number, or null for one that is not built in.
template <CodecPort Port>
constexpr MethodDecoder<Port> DecoderFor(uint8_t method) {
  static_assert(DecodersCoverBuiltInMethods<Port>());
  return method < kMethodCount ? kMethodDecoders<Port>.decoders[method] : nullptr;
}

}  // namespace kq
