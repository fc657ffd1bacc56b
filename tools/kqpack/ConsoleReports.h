// What the commands report on the console as they go: failure lines, files
// left out, files on the progress bar, and the test of every entry.
#pragma once

#include <cstdint>
#include <string>

#include "archive/CodePages.h"
#include "tools/archivecheck/EntryTests.h"
#include "tools/hostfiles/FileSources.h"
#include "tools/kqpack/Console.h"
#include "tools/kqpack/ProgressBar.h"

namespace kq {

// One failure line on standard error, the bar cleared first: `shownName` is
// an entry name as ShowName gives it, or a path as ShownText gives it.
void ReportFailure(Console& console, ProgressBar& bar, const std::string& shownName,
                   const std::string& message);

// A path left out of the files collected, as a warning.
void WarnLeftOut(Console& console, const std::string& warning);

// A file as the bar's current item: its path, and its size as the work.
void StartFileItem(ProgressBar& bar, const SourceFile& file);

// The test of every entry on the console: progress on a bar of its own,
// failures on standard error (one of the archive as a whole named by
// `what`), and unless quiet each entry's verdict on standard output.
class ConsoleTestReport : public EntryTestReport {
 public:
  ConsoleTestReport(Console& console, CodePage page, std::string what, bool quiet,
                    int64_t totalWork);

  void Starting(const ListedEntry& e) override;
  void Progress(int32_t percent) override;
  void Expanded(const ListedEntry&) override;
  void Failure(const ListedEntry* e, const std::string& message) override;
  void Tested(const ListedEntry& e, bool ok) override;

 private:
  Console& console_;
  CodePage page_;
  std::string what_;
  bool quiet_;
  ProgressBar bar_;
};

}  // namespace kq
