// Run-length encoder, the inverse of RleDecode: produces the shortest group
// sequence that decodes back to the input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kq {

std::vector<uint8_t> RleEncode(std::span<const uint8_t> input);

}  // namespace kq
