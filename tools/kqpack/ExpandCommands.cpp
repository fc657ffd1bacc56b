// The commands that expand entries: test, extract and print.
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "archive/EntryNames.h"
#include "runtime/FileStream.h"
#include "tools/kqpack/ArchiveReading.h"
#include "tools/kqpack/Commands.h"
#include "tools/kqpack/ProgressBar.h"
#include "tools/kqpack/Streams.h"
#include "tools/writer/DosDateTime.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

int32_t KeyOption(const ParsedArgs& parsed) {
  auto key = parsed.Value("--key");
  return key ? ParseKey(*key) : 0;
}

// An open archive with the component that reads it. The key is checked before
// the file is opened, so that a bad key is reported as a usage error.
struct OpenArchive {
  OpenArchive(const std::string& path, const ParsedArgs& parsed)
      : key(KeyOption(parsed)), file(path, FileMode::OpenReadExclusive) {
    component.Key = key;
    listing = ListArchive(component, file);
  }
  int32_t key;
  TFileStream file;
  TKQInstCompress component;
  ArchiveListing listing;
};

int64_t TotalCompressed(const std::vector<const ListedEntry*>& entries) {
  int64_t total = 0;
  for (const ListedEntry* e : entries) total += e->record.CompressedSize;
  return total;
}

// Expands one entry with the progress bar fed by the component's progress event.
void ExpandWithProgress(OpenArchive& archive, const ListedEntry& entry, TStream& out,
                        ProgressBar& bar) {
  bar.StartItem(entry.name, entry.record.CompressedSize);
  archive.component.OnShowProgress = [&bar](int32_t& percent) { bar.ItemPercent(percent); };
  ExpandListedEntry(archive.component, archive.file, archive.listing, entry, out);
  bar.FinishItem();
}

void ReportFailure(Console& console, ProgressBar& bar, const std::string& name,
                   const std::string& message) {
  bar.Clear();
  console.err << "kqpack: " << name << ": " << message << "\n";
}

// Reports bytes after the last entry that the reader reaches: entries there
// would never be expanded.
bool CheckWalkReachesEnd(Console& console, const ArchiveListing& listing, const std::string& what) {
  if (listing.size < ArchiveHeader::kSize || listing.walkEnd >= listing.size) return true;
  console.err << "kqpack: " << what << ": " << listing.size - listing.walkEnd
              << " bytes after the last entry are never reached by a reader\n";
  return false;
}

}  // namespace

int TestArchiveEntries(TKQInstCompress& component, TStream& file, const ArchiveListing& listing,
                       const std::string& what, bool quiet, Console& console) {
  std::vector<const ListedEntry*> entries;
  for (const ListedEntry& e : listing.entries) entries.push_back(&e);
  ProgressBar bar(console.err, console.terminal && !quiet, TotalCompressed(entries));
  component.OnShowProgress = [&bar](int32_t& percent) { bar.ItemPercent(percent); };
  int failed = 0;
  for (const ListedEntry* e : entries) {
    bar.StartItem(e->name, e->record.CompressedSize);
    CountingStream sink;
    try {
      ExpandListedEntry(component, file, listing, *e, sink);
      bar.FinishItem();
      if (!quiet) {
        bar.Clear();
        console.out << "ok    " << e->name << "\n";
      }
    } catch (const std::exception& ex) {
      bar.FinishItem();
      ReportFailure(console, bar, e->name, ex.what());
      if (!quiet) console.out << "FAIL  " << e->name << "\n";
      ++failed;
    }
  }
  bar.Clear();
  component.OnShowProgress = {};
  if (!CheckWalkReachesEnd(console, listing, what)) ++failed;
  return failed;
}

int TestCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kQuietOption, kKeyOption});
  if (parsed.Positional().size() != 1) throw EUsage("give exactly one archive");
  const std::string& path = parsed.Positional()[0];
  OpenArchive archive(path, parsed);
  const bool quiet = parsed.Has("-q");
  const int failed =
      TestArchiveEntries(archive.component, archive.file, archive.listing, path, quiet, console);
  if (!quiet) {
    console.out << archive.listing.entries.size() << " entries tested, " << failed << " failed\n";
  }
  return failed == 0 ? kExitOk : kExitDataError;
}

namespace {

// Entries that the reader gives for one name: all whose names match it.
struct ExtractGroup {
  std::string name;  // the first entry's name; it names the file
  std::vector<const ListedEntry*> entries;
};

std::vector<ExtractGroup> GroupByName(const ArchiveListing& listing) {
  std::vector<ExtractGroup> groups;
  std::map<std::string, size_t> byFoldedName;
  for (const ListedEntry& e : listing.entries) {
    const auto [it, added] = byFoldedName.emplace(FoldName(e.name), groups.size());
    if (added) groups.push_back({e.name, {}});
    groups[it->second].entries.push_back(&e);
  }
  return groups;
}

void SetFileTime(const fs::path& path, uint32_t dosDateTime) {
  const auto t = TimeFromDosDateTime(dosDateTime);
  if (!t) return;
  const auto system = std::chrono::system_clock::from_time_t(*t);
  std::error_code ignored;
  fs::last_write_time(path, std::chrono::file_clock::from_sys(system), ignored);
}

fs::path TargetPath(const fs::path& folder, const std::string& name) {
  fs::path path = folder;
  for (const std::string& part : NameParts(name)) path /= part;
  return path;
}

}  // namespace

int ExtractCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kQuietOption, kKeyOption, {{"-C"}, true}});
  const auto& positional = parsed.Positional();
  if (positional.empty()) throw EUsage("give the archive");
  const fs::path folder = parsed.Value("-C").value_or(".");
  const bool quiet = parsed.Has("-q");
  OpenArchive archive(positional[0], parsed);

  int failures = 0;
  std::vector<ExtractGroup> groups = GroupByName(archive.listing);
  if (positional.size() > 1) {
    std::vector<ExtractGroup> wanted;
    for (size_t i = 1; i < positional.size(); ++i) {
      const std::string folded = FoldName(positional[i]);
      bool found = false;
      for (ExtractGroup& g : groups) {
        if (FoldName(g.name) != folded) continue;
        found = true;
        if (!g.entries.empty()) wanted.push_back(std::move(g));
        g.entries.clear();
      }
      if (!found) {
        console.err << "kqpack: " << positional[i] << ": no such entry in the archive\n";
        ++failures;
      }
    }
    groups = std::move(wanted);
  }

  std::vector<const ListedEntry*> all;
  for (const ExtractGroup& g : groups) all.insert(all.end(), g.entries.begin(), g.entries.end());
  ProgressBar bar(console.err, console.terminal && !quiet, TotalCompressed(all));
  size_t extracted = 0;
  for (const ExtractGroup& group : groups) {
    if (const char* why = UnsafeNameReason(group.name)) {
      ReportFailure(console, bar, group.name, std::string("refused: ") + why);
      ++failures;
      continue;
    }
    const std::string* current = &group.name;
    try {
      const fs::path target = TargetPath(folder, group.name);
      std::error_code ec;
      fs::create_directories(target.parent_path(), ec);
      if (ec) {
        throw Exception("Cannot create folder " + target.parent_path().string() + ": " +
                        ec.message());
      }
      AtomicOutputFile output(target);
      for (const ListedEntry* e : group.entries) {
        current = &e->name;
        ExpandWithProgress(archive, *e, output.Stream(), bar);
      }
      output.Commit();
      SetFileTime(target, group.entries.front()->record.DosDateTime);
      ++extracted;
    } catch (const std::exception& ex) {
      ReportFailure(console, bar, *current, ex.what());
      ++failures;
    }
  }
  bar.Clear();
  if (!quiet) console.out << extracted << " files extracted to " << folder.string() << "\n";
  return failures == 0 ? kExitOk : kExitDataError;
}

int PrintCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kKeyOption});
  if (parsed.Positional().size() != 2) throw EUsage("give the archive and one entry name");
  OpenArchive archive(parsed.Positional()[0], parsed);
  const std::string& name = parsed.Positional()[1];
  OStreamStream out(console.out);
  bool found = false;
  for (const ListedEntry& e : archive.listing.entries) {
    if (!NamesMatch(e.name, name)) continue;
    found = true;
    try {
      ExpandListedEntry(archive.component, archive.file, archive.listing, e, out);
    } catch (const std::exception& ex) {
      console.out.flush();
      console.err << "kqpack: " << e.name << ": " << ex.what() << "\n";
      return kExitDataError;
    }
  }
  console.out.flush();
  if (!found) {
    console.err << "kqpack: " << name << ": no such entry in the archive\n";
    return kExitDataError;
  }
  return kExitOk;
}

}  // namespace kq
