// The custom method's LZMA2 chain through the component, as the engine and
// kqpack read it: every entry in archive order, or (flag bit 3) the listed
// entries last to first, which makes the decoder decode and drop the ones
// before each. Signatures, dictionary sizes, damaged and cut-off streams and
// chains broken in the middle all come from the input.
// Input: a flags byte, then the archive.
#include <vector>

#include "archive/InstCompress.h"
#include "codecs/lzma2/Lzma2ChainDecoder.h"
#include "fuzz/FuzzSupport.h"
#include "runtime/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kq;
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.Byte();
  TKQInstCompress component;
  int progressCalls = 0;
  fuzz::ConfigureComponent(component, flags, progressCalls);
  Lzma2ChainDecoder decoder;
  decoder.Attach(component);
  TMemoryStream archive(in.Rest());
  fuzz::BoundedOutputStream output(1 << 20);
  try {
    EntryCursor walk = component.StartWalk(archive);
    if (flags & 8) {
      std::vector<ArchiveEntry> entries;
      while (walk.Next()) entries.push_back(walk.Entry());
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        try {
          component.ExpandReached(archive, walk.MethodId(), *it, output);
        } catch (const Exception&) {
          // A refused entry does not stop the others.
        }
      }
    } else {
      while (walk.Next()) component.ExpandCurrent(walk, output);
    }
  } catch (const Exception&) {
  }
  return 0;
}
