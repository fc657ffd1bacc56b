// The whole archive walk over an in-memory archive: header, records, names,
// every method, with or without a key, and a progress handler that sometimes
// cancels. The walk runs either as the component's expansion of one name, or
// as a listing that then expands every entry it reached out of order, as the
// tools do. Input: a flags byte, a name length byte, the name, the archive.
#include <string>
#include <vector>

#include "archive/InstCompress.h"
#include "fuzz/FuzzSupport.h"
#include "runtime/MemoryStream.h"

namespace {

using namespace kq;

void ListThenExpandEach(TKQInstCompress& component, TStream& archive, TStream& output) {
  EntryCursor cursor = component.StartWalk(archive);
  std::vector<ArchiveEntry> entries;
  while (cursor.Next()) entries.push_back(cursor.Entry());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    try {
      component.ExpandReached(archive, cursor.MethodId(), *it, output);
    } catch (const Exception&) {
      // A refused entry does not stop the others.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t nameLength = in.Byte() % 32;
  std::string name;
  for (uint8_t i = 0; i < nameLength; ++i) name += static_cast<char>(in.Byte());

  TKQInstCompress component;
  int progressCalls = 0;
  fuzz::ConfigureComponent(component, flags, progressCalls);
  if (flags & 4) component.OnRecognize = [](const String&, bool& recognized) { recognized = true; };

  TMemoryStream archive(in.Rest());
  fuzz::BoundedOutputStream output(1 << 14);
  try {
    if (flags & 8) {
      ListThenExpandEach(component, archive, output);
    } else {
      component.ExpandStream(archive, output, name);
    }
  } catch (const Exception&) {
    // Every refusal is one of the system's exceptions; anything else escapes.
  }
  return 0;
}
