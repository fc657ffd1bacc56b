// Which methods a writer can write, and their encoders for whole contents.
// The encoders of each method, whole and piece by piece (EntryEncoding.h),
// stand in one table in MethodEncoders.cpp. Kept apart from the decoders
// (archive/MethodDecoders.h) so that the launcher, which links those, never
// links an encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codecs/common/EncoderSettings.h"

namespace kq {

// True for every method a writer can produce: stored, the built-in ones, and
// the custom method as LZMA2 chained across the entries.
bool IsWritableMethod(uint8_t method);
// The method number of a method ID ("NON", "RLE", "LZH", "LH5") or of
// "LZMA2" (or "LZMA"), the custom method; raises EArchiveWriteError for any
// other.
uint8_t WritableMethod(const std::string& methodId);
// Encodes content with a built-in method; raises EArchiveWriteError for others.
std::vector<uint8_t> EncodeContent(uint8_t method, std::span<const uint8_t> content,
                                   int level = kDefaultLevel);

}  // namespace kq
