// The test of every entry of a listed archive: each is expanded as the reader
// expands it and checked for what the reader leaves out, its name is judged,
// and then the archive as a whole. What is found goes to a report as it is
// found, so that a caller can show progress and failures in its own words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/CodePages.h"
#include "archive/InstCompress.h"
#include "runtime/FunctionRef.h"
#include "runtime/Sha256.h"
#include "tools/archivecheck/ArchiveReading.h"

namespace kq {

class EntryTestReport {
 public:
  virtual ~EntryTestReport() = default;
  // Before the entry is expanded.
  virtual void Starting(const ListedEntry&) {}
  // The entry being expanded, 0 to 100 (as OnShowProgress reports it).
  virtual void Progress(int32_t) {}
  // After the expansion, whatever came of it.
  virtual void Expanded(const ListedEntry&) {}
  // A failure of the entry, or of the archive as a whole (`entry` null).
  virtual void Failure(const ListedEntry* entry, const std::string& message) = 0;
  // The entry's verdict, after its failures.
  virtual void Tested(const ListedEntry&, bool) {}
};

// Called with the SHA-256 digest of each entry that expanded without fault.
using EntryDigested = FunctionRef<void(const ListedEntry&, const Sha256Digest&)>;

// Tests the entries with the component, whose key is the one to use, names
// read in code page `page`, none of them one of `reservedNames`. Returns the
// number of failures: one per failed entry, plus one per problem of the
// archive as a whole.
int TestListedEntries(TKQInstCompress& component, TStream& file, const ArchiveListing& listing,
                      CodePage page, EntryTestReport& report,
                      std::span<const char* const> reservedNames = {},
                      EntryDigested digested = {});

}  // namespace kq
