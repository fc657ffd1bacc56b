/*
 * Writes the commands' console reports. Failure and warning lines go to standard error, with names
 * made printable by ShowName or ShownText. ConsoleTestReport turns each entry test event into
 * steps of its own progress bar and, unless quiet, into verdict lines.
 */
#include "tools/kqpack/ConsoleReports.h"

#include <utility>

#include "tools/kqpack/NameText.h"

namespace kq {

void ReportFailure(Console& console, ProgressBar& bar, const std::string& shownName,
                   const std::string& message) {
  // The bar is cleared first so the failure line does not run into a half-drawn bar.
  bar.Clear();
  console.err << "kqpack: " << shownName << ": " << ShownText(message) << "\n";
}

void WarnLeftOut(Console& console, const std::string& warning) {
  console.err << "kqpack: warning: " << ShownText(warning) << "\n";
}

void StartFileItem(ProgressBar& bar, const SourceFile& file) {
  bar.StartItem(ShowPath(file.path), file.info.size);
}

ConsoleTestReport::ConsoleTestReport(Console& console, CodePage page, std::string what, bool quiet,
                                     int64_t totalWork)
    : console_(console),
      page_(page),
      what_(std::move(what)),
      quiet_(quiet),
      bar_(console.err, console.terminal && !quiet, totalWork) {}

void ConsoleTestReport::Starting(const ListedEntry& e) {
  bar_.StartItem(ShowName(e.name, page_), e.record.CompressedSize);
}

void ConsoleTestReport::Progress(int32_t percent) {
  bar_.ItemPercent(percent);
}

void ConsoleTestReport::Expanded(const ListedEntry&) {
  bar_.FinishItem();
}

void ConsoleTestReport::Failure(const ListedEntry* e, const std::string& message) {
  // A null entry is a failure of the archive as a whole, named by what_.
  ReportFailure(console_, bar_, e != nullptr ? ShowName(e->name, page_) : ShownText(what_),
                message);
}

void ConsoleTestReport::Tested(const ListedEntry& e, bool ok) {
  if (quiet_) return;
  bar_.Clear();
  console_.out << (ok ? "ok    " : "FAIL  ") << ShowName(e.name, page_) << "\n";
}

}  // namespace kq
