/*
 * Maps method numbers to the encoders built into this program and decides which methods a writer
 * may produce. The table is built at compile time. A static_assert checks that an encoder exists
 * for exactly the methods kMethods marks as built in. Stored counts as writable but has no
 * encoder, so EncodeContent refuses it and callers must copy stored data themselves.
 */
#include "tools/writer/MethodEncoders.h"

#include <array>

#include "archive/MethodTable.h"
#include "codecs/lh5/Lh5Encode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "codecs/rle/RleEncode.h"
#include "tools/writer/ArchiveWriter.h"

namespace kq {
namespace {

// Indexed by method number; null where no codec of ours writes the method.
constexpr std::array<MethodEncoder, kMethodCount> kMethodEncoders = [] {
  // Value-initialized, so every slot that is not set below stays null.
  std::array<MethodEncoder, kMethodCount> encoders{};
  encoders[kMethodRle] = &RleEncode;
  encoders[kMethodLzh1] = &Lzh1Encode;
  encoders[kMethodLh5] = &Lh5Encode;
  return encoders;
}();

// Fails compilation if a built-in method lacks an encoder, or if a method that is not built in has
// one.
consteval bool EncodersCoverBuiltInMethods() {
  for (const MethodInfo& method : kMethods) {
    const bool hasEncoder = kMethodEncoders[method.number] != nullptr;
    if (hasEncoder != (method.kind == MethodKind::BuiltIn)) return false;
  }
  return true;
}
static_assert(EncodersCoverBuiltInMethods());

// "NON, RLE, LZH, LH5": the IDs a writer takes, for messages.
std::string WritableIds() {
  std::string list;
  for (const MethodInfo& method : kMethods) {
    // The list follows kMethods order and leaves out custom methods, so the message always matches
    // what WritableMethod accepts.
    if (!IsWritableMethod(method.number)) continue;
    if (!list.empty()) list += ", ";
    list += method.id;
  }
  return list;
}

}  // namespace

MethodEncoder EncoderFor(uint8_t method) {
  // Numbers past the table give null instead of indexing out of range.
  return method < kMethodCount ? kMethodEncoders[method] : nullptr;
}

bool IsWritableMethod(uint8_t method) {
  const MethodInfo* info = FindMethod(method);
  // A known method that is not custom. This includes stored, which has no encoder.
  return info != nullptr && info->kind != MethodKind::Custom;
}

uint8_t WritableMethod(const std::string& methodId) {
  const MethodInfo* method = FindMethodById(methodId);
  if (method == nullptr || !IsWritableMethod(method->number))
    throw EArchiveWriteError("unknown method \"" + methodId + "\" (use one of " + WritableIds() +
                             ")");
  return method->number;
}

std::vector<uint8_t> EncodeContent(uint8_t method, std::span<const uint8_t> content) {
  const MethodEncoder encode = EncoderFor(method);
  if (encode == nullptr)
    throw EArchiveWriteError("method " + MethodLabel(method) + " has no encoder");
  return encode(content);
}

}  // namespace kq
