// The commands that expand entries: test, extract and print.
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "archive/EntryNames.h"
#include "codecs/lzma2/Lzma2ChainDecoder.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/archivecheck/ArchiveVerdicts.h"
#include "tools/archivewriter/DosDateTime.h"
#include "tools/hostfiles/OutputFiles.h"
#include "tools/kqpack/Commands.h"
#include "tools/kqpack/ConsoleReports.h"
#include "tools/kqpack/NameText.h"
#include "tools/kqpack/ProgressBar.h"
#include "tools/kqpack/Streams.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

// ParseKey never returns 0, so 0 stands for no --key.
int32_t KeyOption(const ParsedArgs& parsed) {
  auto key = parsed.Value("--key");
  return key ? ParseKey(*key) : 0;
}

// An open archive with the component that reads it. The key is checked before
// the file is opened, so that a bad key is reported as a usage error.
struct OpenArchive {
  // Members are built in declaration order, so key and page, which may raise EUsage, are parsed
  // before file opens the archive; moving file above them would report a missing archive ahead of
  // a bad option.
  OpenArchive(const std::string& path, const ParsedArgs& parsed)
      : key(KeyOption(parsed)), page(CodePageOption(parsed)), file(path) {
    // The key and the chain are set on the component before ListArchive reads the archive through
    // it.
    component.Key = key;
    chain.Attach(component);
    listing = ListArchive(component, file);
  }
  int32_t key;
  CodePage page;
  SystemFile file;
  // Expands the custom method's entries, in archive order.
  Lzma2ChainDecoder chain;
  TKQInstCompress component;
  ArchiveListing listing;
};

// The bar's total work, in compressed bytes, matching the per-item work that ExpandWithProgress
// and ConsoleTestReport::Starting give.
int64_t TotalCompressed(const std::vector<const ListedEntry*>& entries) {
  int64_t total = 0;
  for (const ListedEntry* e : entries) total += e->record.CompressedSize;
  return total;
}

// Expands one entry with the progress bar fed by the component's progress event.
void ExpandWithProgress(OpenArchive& archive, const ListedEntry& entry, TStream& out,
                        ProgressBar& bar) {
  bar.StartItem(ShowName(entry.name, archive.page), entry.record.CompressedSize);
  // Replaced on every call, so the component's progress always feeds the bar of the current
  // expansion.
  archive.component.OnShowProgress = [&bar](int32_t& percent) { bar.ItemPercent(percent); };
  ExpandListedEntry(archive.component, archive.file, archive.listing, entry, out);
  bar.FinishItem();
}

// Reports the problems of the archive as a whole; returns their number.
int ReportArchiveProblems(Console& console, ProgressBar& bar, const ArchiveListing& listing,
                          const std::string& what) {
  const std::vector<ArchiveProblem> problems = ArchiveLevelProblems(listing);
  // Each problem becomes one failure line under the archive's own name.
  for (const ArchiveProblem& p : problems) ReportFailure(console, bar, ShownText(what), p.message);
  return static_cast<int>(problems.size());
}

}  // namespace

int TestArchiveEntries(TKQInstCompress& component, TStream& file, const ArchiveListing& listing,
                       const std::string& what, bool quiet, CodePage page, Console& console,
                       std::span<const char* const> reservedNames, EntryDigested digested) {
  std::vector<const ListedEntry*> entries;
  for (const ListedEntry& e : listing.entries) entries.push_back(&e);
  // Every listed entry is tested; the bar's total is their compressed sizes, and the failure count
  // comes from TestListedEntries.
  ConsoleTestReport report(console, page, what, quiet, TotalCompressed(entries));
  return TestListedEntries(component, file, listing, page, report, reservedNames, digested);
}

int TestCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kQuietOption, kKeyOption, kCodePageOption});
  if (parsed.Positional().size() != 1) throw EUsage("give exactly one archive");
  const std::string& path = parsed.Positional()[0];
  OpenArchive archive(path, parsed);
  const bool quiet = parsed.Has("-q");
  const int failed = TestArchiveEntries(archive.component, archive.file, archive.listing, path,
                                        quiet, archive.page, console);
  if (!quiet) {
    console.out << archive.listing.entries.size() << " entries tested, " << failed << " failed\n";
  }
  // Any failure gives exit code 1.
  return failed == 0 ? kExitOk : kExitDataError;
}

namespace {

// Entries that the reader gives for one name: all whose names match it.
struct ExtractGroup {
  std::string name;  // the first entry's name; it names the file
  std::vector<const ListedEntry*> entries;
  std::string problem;  // why the name cannot become a file, when it cannot
};

// Groups entries with equal FoldName, in order of first appearance: "README.TXT" then "readme.txt"
// form one group named "README.TXT". A group's problem is that of its first entry only, as
// NameProblems reported it.
std::vector<ExtractGroup> GroupByName(const ArchiveListing& listing, CodePage page) {
  std::map<const ListedEntry*, std::string> problems;
  for (const ArchiveProblem& p : NameProblems(listing, page)) problems[p.entry] = p.message;
  std::vector<ExtractGroup> groups;
  std::map<std::string, size_t> byFoldedName;
  for (const ListedEntry& e : listing.entries) {
    const auto [it, added] = byFoldedName.emplace(FoldName(e.name), groups.size());
    // count guards the lookup, so entries without a problem add nothing to the map.
    if (added) groups.push_back({e.name, {}, problems.count(&e) ? problems[&e] : ""});
    groups[it->second].entries.push_back(&e);
  }
  return groups;
}

enum class ExistingFiles { Refuse, Overwrite, Skip };

// True when a file (or anything else) already lies where the entry would go.
bool TargetExists(const OutputFolder& root, const std::vector<std::string>& parts) {
  // Walks the folders with Open, which creates nothing: a missing folder means the file cannot
  // exist yet.
  std::optional<OutputFolder> below;
  const OutputFolder* folder = &root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    try {
      below = folder->Open(parts[i]);
    } catch (const Exception&) {
      return false;  // a link or a file in the way: reported when the entry is extracted
    }
    if (!below) return false;
    folder = &*below;
  }
  return folder->Probe(parts.back()).kind != FileKind::Missing;
}

// Errors after which writing further files would fail as well.
bool EndsExtraction(const EFileError& e) {
  // Any EFileWriteError, or a disk-full, quota, read-only, I/O or file-too-large error code, stops
  // the run; other file errors fail only the current group.
  if (dynamic_cast<const EFileWriteError*>(&e)) return true;
  switch (e.Error()) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EROFS:
    case EIO:
    case EFBIG:
      return true;
    default:
      return false;
  }
}

class Extractor {
 public:
  // The name's parts as file names on disk (UTF-8).
  std::vector<std::string> DiskParts(const std::string& name) const {
    std::vector<std::string> parts = NameParts(name);
    // Each part is converted from the archive's code page on its own.
    for (std::string& part : parts) part = CodePageToUtf8(part, archive_.page);
    return parts;
  }

  // The archive's identity is taken once, so Extract can refuse to write over the file being read.
  Extractor(OpenArchive& archive, const fs::path& folder, ExistingFiles policy, ProgressBar& bar)
      : archive_(archive),
        archiveIdentity_(archive.file.Info().identity),
        root_(folder),
        policy_(policy),
        bar_(bar) {}

  // The groups whose files exist already (of those whose names are fit).
  std::vector<const ExtractGroup*> ExistingTargets(const std::vector<ExtractGroup>& groups) const {
    std::vector<const ExtractGroup*> existing;
    for (const ExtractGroup& g : groups) {
      // Groups with a name problem are left out, as they are reported and never written.
      if (g.problem.empty() && TargetExists(root_, DiskParts(g.name))) existing.push_back(&g);
    }
    return existing;
  }

  // Expands one group into its file. Returns false when an existing file
  // was kept.
  bool Extract(const ExtractGroup& group, const ListedEntry*& current) {
    // current is set to each entry before it expands, so after an exception the caller names the
    // entry that failed. Folders on the way are created even when the leaf is then refused or
    // kept.
    const std::vector<std::string> parts = DiskParts(group.name);
    std::optional<OutputFolder> below;
    const OutputFolder* folder = &root_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      below = folder->OpenOrCreate(parts[i]);
      folder = &*below;
    }
    const std::string& leaf = parts.back();
    const FileInfo there = folder->Probe(leaf);
    if (there.kind != FileKind::Missing) {
      // The identity test comes first, so not even --overwrite replaces the archive.
      if (there.identity == archiveIdentity_) {
        throw Exception("is the archive being read; not replaced");
      }
      if (there.kind == FileKind::Folder) throw Exception("a folder of this name exists");
      if (policy_ == ExistingFiles::Skip) return false;
      // With Refuse this catches a file that came to exist after ExistingTargets looked, such as
      // one an earlier group wrote.
      if (policy_ == ExistingFiles::Refuse) {
        throw Exception("exists; give --overwrite to replace it or --skip-existing to keep it");
      }
    }
    // All entries of the group are appended to one file in archive order, as a reader would give
    // them.
    PendingFile output(*folder, leaf);
    for (const ListedEntry* e : group.entries) {
      current = e;
      ExpandWithProgress(archive_, *e, output.Stream(), bar_);
    }
    // The time comes from the first entry; a DOS date that does not convert leaves the time unset.
    if (const auto t = TimeFromDosDateTime(group.entries.front()->record.DosDateTime)) {
      output.SetModified(*t);
    }
    // Replacing is allowed only under Overwrite; under the other policies the leaf was missing
    // when probed.
    output.Commit(policy_ == ExistingFiles::Overwrite);
    return true;
  }

 private:
  OpenArchive& archive_;
  FileIdentity archiveIdentity_;
  OutputFolder root_;
  ExistingFiles policy_;
  ProgressBar& bar_;
};

fs::path CreatedFolder(const fs::path& folder) {
  std::error_code ec;
  // An existing folder is no error for create_directories, and the parents of -C are created too.
  fs::create_directories(folder, ec);
  if (ec) throw EFileError("Cannot create folder", folder.string(), ec.value());
  return folder;
}

}  // namespace

int ExtractCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption,
                                 kQuietOption,
                                 kKeyOption,
                                 {{"-C"}, true},
                                 {{"--overwrite"}},
                                 {{"--skip-existing"}},
                                 kCodePageOption});
  const auto& positional = parsed.Positional();
  if (positional.empty()) throw EUsage("give the archive");
  if (parsed.Has("--overwrite") && parsed.Has("--skip-existing")) {
    throw EUsage("give --overwrite or --skip-existing, not both");
  }
  // Neither flag means Refuse.
  const ExistingFiles policy = parsed.Has("--overwrite")       ? ExistingFiles::Overwrite
                               : parsed.Has("--skip-existing") ? ExistingFiles::Skip
                                                               : ExistingFiles::Refuse;
  const fs::path folder = parsed.Value("-C").value_or(".");
  const bool quiet = parsed.Has("-q");
  // The archive is opened only after the option checks above.
  OpenArchive archive(positional[0], parsed);

  int failures = 0;
  std::vector<ExtractGroup> groups = GroupByName(archive.listing, archive.page);
  // Each named entry is converted to the code page and matched by FoldName; a name the code page
  // cannot hold matches nothing and is reported missing. A group already taken by an earlier name
  // is still found but empty, so "x arc a.txt A.TXT" extracts one file without error.
  if (positional.size() > 1) {
    std::vector<ExtractGroup> wanted;
    for (size_t i = 1; i < positional.size(); ++i) {
      const std::optional<std::string> name = Utf8ToCodePage(positional[i], archive.page);
      bool found = false;
      for (ExtractGroup& g : groups) {
        if (!name || FoldName(g.name) != FoldName(*name)) continue;
        found = true;
        if (!g.entries.empty()) wanted.push_back(std::move(g));
        // A moved-from vector's content is unspecified; clearing makes it surely empty for the
        // test above.
        g.entries.clear();
      }
      if (!found) {
        console.err << "kqpack: " << ShownText(positional[i]) << ": no such entry in the archive\n";
        ++failures;
      }
    }
    // The selected groups keep the order of the names given.
    groups = std::move(wanted);
  }

  std::vector<const ListedEntry*> all;
  for (const ExtractGroup& g : groups) all.insert(all.end(), g.entries.begin(), g.entries.end());
  ProgressBar bar(console.err, console.terminal && !quiet, TotalCompressed(all));
  // CreatedFolder runs before the existing-file check, so -C exists even when nothing is
  // extracted.
  Extractor extractor(archive, CreatedFolder(folder), policy, bar);
  // Under Refuse, any existing target stops the whole run before a file is written.
  if (policy == ExistingFiles::Refuse) {
    if (const auto existing = extractor.ExistingTargets(groups); !existing.empty()) {
      for (const ExtractGroup* g : existing) {
        console.err << "kqpack: " << ShowName(g->name, archive.page) << ": exists in "
                    << ShowPath(folder) << "\n";
      }
      console.err << "kqpack: nothing extracted; give --overwrite to replace the files that "
                     "exist or --skip-existing to keep them\n";
      return kExitDataError;
    }
  }
  size_t extracted = 0;
  size_t kept = 0;
  for (const ExtractGroup& group : groups) {
    if (!group.problem.empty()) {
      // Each entry of a group with a name problem is a failure of its own.
      for (const ListedEntry* e : group.entries) {
        ReportFailure(console, bar, ShowName(e->name, archive.page), group.problem);
        ++failures;
      }
      continue;
    }
    // Starts at the first entry so that a failure before expansion is still named.
    const ListedEntry* current = group.entries.front();
    try {
      if (extractor.Extract(group, current)) {
        ++extracted;
      } else {
        ++kept;
      }
    } catch (const EFileError& e) {
      ReportFailure(console, bar, ShowName(current->name, archive.page), e.what());
      ++failures;
      if (EndsExtraction(e)) {
        console.err << "kqpack: extraction stopped\n";
        break;
      }
    } catch (const std::exception& e) {
      ReportFailure(console, bar, ShowName(current->name, archive.page), e.what());
      ++failures;
    }
  }
  // Archive-level problems are added even after the loop stopped early.
  failures += ReportArchiveProblems(console, bar, archive.listing, positional[0]);
  bar.Clear();
  if (!quiet) {
    // The summary counts files written and files kept, not entries.
    console.out << extracted << " files extracted to " << ShowPath(folder);
    if (kept != 0) console.out << ", " << kept << " existing files kept";
    console.out << "\n";
  }
  return failures == 0 ? kExitOk : kExitDataError;
}

// Expands every entry whose name matches by NamesMatch, in archive order, to standard output. The
// first failure ends the command, with standard output flushed before the error line so that the
// data already written comes first.
int PrintCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kKeyOption, kCodePageOption});
  if (parsed.Positional().size() != 2) throw EUsage("give the archive and one entry name");
  OpenArchive archive(parsed.Positional()[0], parsed);
  const std::string& wanted = parsed.Positional()[1];
  const std::optional<std::string> name = Utf8ToCodePage(wanted, archive.page);
  OStreamStream out(console.out);
  bool found = false;
  for (const ListedEntry& e : archive.listing.entries) {
    if (!name || !NamesMatch(e.name, *name)) continue;
    found = true;
    try {
      ExpandListedEntry(archive.component, archive.file, archive.listing, e, out);
    } catch (const std::exception& ex) {
      console.out.flush();
      console.err << "kqpack: " << ShowName(e.name, archive.page) << ": " << ShownText(ex.what())
                  << "\n";
      return kExitDataError;
    }
  }
  console.out.flush();
  // Checked only after the loop, so a name that matched nothing, including one the code page
  // cannot hold, gives exit code 1.
  if (!found) {
    console.err << "kqpack: " << ShownText(wanted) << ": no such entry in the archive\n";
    return kExitDataError;
  }
  return kExitOk;
}

}  // namespace kq
