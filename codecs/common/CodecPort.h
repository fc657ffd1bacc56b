// The byte interface between the expansion engine and the decoders. Each
// decoder is a template over a port type, so the engine's port inlines into
// the decoder's loops and tests can drive a decoder with an in-memory port.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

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

// Optional: the input bytes the port already holds, so a decoder can take
// several at once. HeldInput() lists the bytes that the next ReadCodecByte
// calls would return without fetching more input; TakeHeldInput(n) takes the
// first n of them, as n such calls would. A decoder that stops reading once
// InputExhausted() is set must not take held bytes after that either.
template <class P>
concept HeldInputPort = CodecPort<P> && requires(P& port, size_t n) {
  { port.HeldInput() } -> std::same_as<std::span<const uint8_t>>;
  port.TakeHeldInput(n);
};

// Optional: takes a run of expanded bytes, exactly as that many calls of
// WriteCodecByte would.
template <class P>
concept BulkOutputPort = CodecPort<P> && requires(P& port, const uint8_t* bytes, size_t n) {
  port.WriteCodecBytes(bytes, n);
};

// Hands a run of expanded bytes to the port, in one call where it takes runs.
template <CodecPort Port>
inline void WriteCodecRun(Port& port, const uint8_t* bytes, size_t n) {
  if constexpr (BulkOutputPort<Port>) {
    if (n != 0) port.WriteCodecBytes(bytes, n);
  } else {
    for (size_t i = 0; i < n; ++i) port.WriteCodecByte(bytes[i]);
  }
}

}  // namespace kq
