#include <charconv>
#include <filesystem>
#include <system_error>

#include "tools/kqpack/Commands.h"
#include "tools/kqpack/ProgressBar.h"
#include "tools/kqpack/Streams.h"
#include "tools/writer/ArchiveWriter.h"
#include "tools/writer/FileSources.h"

namespace fs = std::filesystem;

namespace kq {

std::vector<OptionSpec> WriterOptionSpecs(std::vector<OptionSpec> more) {
  for (const OptionSpec& option : {kMethodOption, kKeyOption, kScrambleOption}) {
    more.push_back(option);
  }
  for (int level = kFastestLevel; level <= kSmallestLevel; ++level) {
    more.push_back({{"-" + std::to_string(level)}});
  }
  more.push_back({{"--threads"}, true});
  return more;
}

namespace {

int ParseLevel(const ParsedArgs& parsed) {
  int level = 0;
  for (int n = kFastestLevel; n <= kSmallestLevel; ++n) {
    if (!parsed.Has("-" + std::to_string(n))) continue;
    if (level != 0) throw EUsage("give one compression level (-1 to -9)");
    level = n;
  }
  return level == 0 ? kDefaultLevel : level;
}

unsigned ParseThreads(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 256) {
    throw EUsage("'" + text + "' is not a number of threads (1 to 256)");
  }
  return value;
}

}  // namespace

WriterOptions ParseWriterOptions(const ParsedArgs& parsed, Console& console) {
  WriterOptions options;
  options.level = ParseLevel(parsed);
  if (auto threads = parsed.Value("--threads")) options.threads = ParseThreads(*threads);
  try {
    options.method = WritableMethod(parsed.Value("-m").value_or("LH5"));
  } catch (const EArchiveWriteError& e) {
    throw EUsage(e.Message());
  }
  if (auto key = parsed.Value("--key")) options.key = ParseKey(*key);
  options.scramble = parsed.Has("--scramble");
  if (options.scramble && options.key == 0) throw EUsage("--scramble needs --key");
  if (options.key != 0 && options.method == kMethodStored) {
    console.err << "kqpack: warning: a reader copies stored entries without asking for the key; "
                   "choose a compression method to make the key count\n";
  }
  return options;
}

// Leaves out the target itself, which may lie inside a folder being packed.
std::vector<SourceFile> WithoutTarget(std::vector<SourceFile> files, const fs::path& target) {
  std::erase_if(files, [&](const SourceFile& f) {
    std::error_code ec;
    return fs::equivalent(f.path, target, ec);
  });
  return files;
}

int64_t TotalFileSize(const std::vector<SourceFile>& files) {
  int64_t total = 0;
  for (const SourceFile& f : files) {
    std::error_code ec;
    const auto size = fs::file_size(f.path, ec);
    if (!ec) total += static_cast<int64_t>(size);
  }
  return total;
}

// Adds files to the writer with a progress bar over their sizes.
void AddWithProgress(ArchiveWriter& writer, const std::vector<SourceFile>& files,
                     ProgressBar& bar) {
  bool started = false;
  AddSourceFiles(writer, files, [&](const SourceFile& file) {
    if (started) bar.FinishItem();
    std::error_code ec;
    const auto size = fs::file_size(file.path, ec);
    bar.StartItem(file.name, ec ? 0 : static_cast<int64_t>(size));
    started = true;
  });
  if (started) bar.FinishItem();
}

int CreateCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, WriterOptionSpecs({kHelpOption, kQuietOption}));
  const auto& positional = parsed.Positional();
  if (positional.size() < 2) throw EUsage("give the archive and at least one file or folder");
  const WriterOptions options = ParseWriterOptions(parsed, console);
  const bool quiet = parsed.Has("-q");
  const fs::path target = positional[0];
  std::vector<fs::path> paths(positional.begin() + 1, positional.end());
  const std::vector<SourceFile> files = WithoutTarget(CollectSourceFiles(paths), target);
  CheckSourceFileLimits(files);

  AtomicOutputFile output(target);
  ProgressBar bar(console.err, console.terminal && !quiet, TotalFileSize(files));
  ArchiveWriter writer(output.Stream(), options);
  AddWithProgress(writer, files, bar);
  const int64_t size = writer.Finish();
  output.Commit();
  bar.Clear();
  if (!quiet) {
    console.out << target.string() << ": " << files.size() << " entries, " << TotalFileSize(files)
                << " bytes in " << size << " bytes\n";
  }
  return kExitOk;
}

}  // namespace kq
