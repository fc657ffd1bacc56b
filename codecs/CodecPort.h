// The byte interface between the expansion engine and the decoders. Each
// decoder is a template over a port type, so the engine's port inlines into
// the decoder's loops and tests can drive a decoder with an in-memory port.
#pragma once

#include <concepts>
#include <cstdint>

namespace kq {

template <class P>
concept CodecPort = requires(P& port, uint8_t byte) {
  // The next compressed byte; 0 with InputExhausted() true when none is left.
  { port.ReadCodecByte() } -> std::same_as<uint8_t>;
  // True after a read that found no input, until a later read refilled.
  { port.InputExhausted() } -> std::convertible_to<bool>;
  // Takes one expanded byte.
  port.WriteCodecByte(byte);
  // Raises the reader's bad-decode-table error; never returns.
  port.RaiseBadDecodeTable();
};

}  // namespace kq
