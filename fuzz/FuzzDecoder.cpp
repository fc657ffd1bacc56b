// One decoder through the expansion engine, with an arbitrary expanded size
// (bounded so that one input runs in milliseconds) and arbitrary data.
// Input: flags byte, expanded size (4 bytes), compressed data.
#include "archive/ExpansionEngine.h"
#include "archive/InstCompress.h"
#include "fuzz/FuzzSupport.h"
#include "runtime/MemoryStream.h"

#ifndef KQ_FUZZ_METHOD
#error "KQ_FUZZ_METHOD selects the decoder"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kq;
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.Byte();
  int32_t expandedSize = in.Int32();
  // Keep positive sizes small, so most inputs take well under a millisecond;
  // two flag bits together allow sizes that span several LZH5 blocks or LZH1
  // tree rebuilds. Zero and negative sizes stay as they are.
  const bool large = (flags & 0xC0) == 0xC0;
  if (expandedSize > 0) expandedSize %= large ? 1 << 17 : 1 << 10;

  TKQInstCompress component;
  int progressCalls = 0;
  fuzz::ConfigureComponent(component, flags, progressCalls);
  const auto input = in.Rest();
  TMemoryStream source(input);
  fuzz::BoundedOutputStream dest(1 << 18);  // a match may run past the size
  // Sometimes claim fewer compressed bytes than there are, or none at all.
  int32_t compressedSize = static_cast<int32_t>(input.size());
  if (flags & 4) compressedSize /= 2;
  if (flags & 8) compressedSize = -compressedSize;
  int32_t checksum = 0;
  try {
    RunCodec({component.Key, component.OnShowProgress, component.StopAtInputOverrun}, dest, source,
             compressedSize, expandedSize, KQ_FUZZ_METHOD, checksum, (flags & 1) != 0);
  } catch (const Exception&) {
  }
  return 0;
}
