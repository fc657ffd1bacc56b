/*
 * Tests each entry in listing order: it is expanded into a summing sink, through a SHA-256 digest
 * when `digested` is set, then judged against name problems gathered once beforehand. The report
 * hears of each entry as it goes; problems of the whole archive come last, with a null entry.
 */
#include "tools/archivecheck/EntryTests.h"

#include <exception>
#include <map>

#include "tools/archivecheck/ArchiveVerdicts.h"
#include "archive/SummingStream.h"

namespace kq {

int TestListedEntries(TKQInstCompress& component, TStream& file, const ArchiveListing& listing,
                      CodePage page, EntryTestReport& report,
                      std::span<const char* const> reservedNames, EntryDigested digested) {
  // Keyed by address into `listing.entries`; an entry with several name problems keeps only the
  // last message.
  std::map<const ListedEntry*, std::string> nameProblems;
  for (const ArchiveProblem& p : NameProblems(listing, page, reservedNames))
    nameProblems[p.entry] = p.message;
  component.OnShowProgress = [&report](int32_t& percent) { report.Progress(percent); };
  int failed = 0;
  for (const ListedEntry& e : listing.entries) {
    report.Starting(e);
    SummingStream sink;
    bool ok = true;
    try {
      if (digested) {
        DigestStream digest(sink);
        ExpandListedEntry(component, file, listing, e, digest);
        digested(e, digest.Finish());
      } else {
        ExpandListedEntry(component, file, listing, e, sink);
      }
      report.Expanded(e);
    } catch (const std::exception& ex) {
      report.Expanded(e);
      report.Failure(&e, ex.what());
      ok = false;
    }
    if (const auto it = nameProblems.find(&e); it != nameProblems.end()) {
      report.Failure(&e, it->second);
      ok = false;
    }
    // Counts an entry once even when both its expansion and its name failed.
    if (!ok) ++failed;
    report.Tested(e, ok);
  }
  // Cleared because the callback holds `report` by reference and must not outlive this call.
  component.OnShowProgress = {};
  for (const ArchiveProblem& p : ArchiveLevelProblems(listing)) {
    report.Failure(nullptr, p.message);
    ++failed;
  }
  return failed;
}

}  // namespace kq
