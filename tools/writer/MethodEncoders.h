// The encoder of every built-in method, and which methods a writer can write.
// Kept apart from the decoders (archive/MethodDecoders.h) so that the
// launcher, which links those, never links an encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kq {

using MethodEncoder = std::vector<uint8_t> (*)(std::span<const uint8_t> content);

// The encoder of a method number, or null for one that is not built in.
MethodEncoder EncoderFor(uint8_t method);
// True for stored and the built-in methods: all that a writer can produce.
bool IsWritableMethod(uint8_t method);
// The method number of a method ID ("NON", "RLE", "LZH", "LH5"); raises
// EArchiveWriteError for any other ID.
uint8_t WritableMethod(const std::string& methodId);
// Encodes content with a built-in method; raises EArchiveWriteError for others.
std::vector<uint8_t> EncodeContent(uint8_t method, std::span<const uint8_t> content);

}  // namespace kq
