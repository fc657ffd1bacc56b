/*
 * Reads the options shared by the archive-writing commands and runs the create command. Options
 * are parsed and checked, source files collected, and the target checked against them. Only then
 * is the output opened and each file fed to ArchiveWriter, with the progress bar following it. The
 * archive is then finished, committed and summarized.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/lzma2writer/Lzma2ChainEncoder.h"
#include "tools/archivewriter/FileEntries.h"
#include "tools/hostfiles/OutputFiles.h"
#include "tools/hostfiles/TargetChecks.h"
#include "tools/kqpack/Commands.h"
#include "tools/kqpack/ConsoleReports.h"
#include "tools/kqpack/NameText.h"
#include "tools/kqpack/ProgressBar.h"

namespace fs = std::filesystem;

namespace kq {

CodePage CodePageOption(const ParsedArgs& parsed) {
  const std::string name = parsed.Value("--codepage").value_or("1252");
  const std::optional<CodePage> page = ParseCodePage(name);
  if (!page) throw EUsage("unknown code page '" + name + "' (use 1252, 437 or 850)");
  return *page;
}

// Each level from kFastestLevel to kSmallestLevel is a flag of its own, e.g. "-5"; ParseLevel then
// checks that at most one was given.
std::vector<OptionSpec> WriterOptionSpecs(std::vector<OptionSpec> more) {
  for (const OptionSpec& option : {kMethodOption, kKeyOption, kScrambleOption, kCodePageOption}) {
    more.push_back(option);
  }
  for (int level = kFastestLevel; level <= kSmallestLevel; ++level) {
    more.push_back({{"-" + std::to_string(level)}});
  }
  more.push_back({{"--threads"}, true});
  return more;
}

namespace {

// 0 means no level flag seen; "-3 -7" is refused here, while "-3 -3" is already refused by
// ParsedArgs as a repeat.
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
  // from_chars takes no sign or leading spaces, and the end check refuses "8x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 256) {
    throw EUsage("'" + text + "' is not a number of threads (1 to 256)");
  }
  return value;
}

}  // namespace

WriterOptions ParseWriterOptions(const ParsedArgs& parsed, Console& console,
                                 const char* defaultMethod) {
  WriterOptions options;
  options.codePage = CodePageOption(parsed);
  options.level = ParseLevel(parsed);
  if (auto threads = parsed.Value("--threads")) options.threads = ParseThreads(*threads);
  // Uppercased so that "lzma2" names LZMA2.
  std::string method = parsed.Value("-m").value_or(defaultMethod);
  std::transform(method.begin(), method.end(), method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  try {
    options.method = WritableMethod(method);
  } catch (const EArchiveWriteError& e) {
    // A method the writer refuses becomes a usage error, exit code 2.
    throw EUsage(e.Message());
  }
  if (auto key = parsed.Value("--key")) options.key = ParseKey(*key);
  options.scramble = parsed.Has("--scramble");
  // Runs after --key is read; ParseKey refuses 0, so a key of 0 here means none was given.
  if (options.scramble && options.key == 0) throw EUsage("--scramble needs --key");
  if (options.key != 0 && options.method == kMethodStored) {
    console.err << "kqpack: warning: a reader copies stored entries without asking for the key; "
                   "choose a compression method to make the key count\n";
  }
  return options;
}

namespace {

// Collects files as CollectSourceFiles does, warning of those left out.
SourceFiles CollectReporting(const std::vector<fs::path>& paths, CodePage page, Console& console) {
  SourceFiles sources = CollectSourceFiles(paths, {}, page);
  for (const std::string& warning : sources.warnings) WarnLeftOut(console, warning);
  return sources;
}

// True for a file that begins with the archive signature.
bool StartsAsArchive(SystemFile& file) {
  // A file shorter than the signature reads fewer bytes and counts as no archive.
  uint8_t signature[kArchiveSignature.size()] = {};
  const auto n = static_cast<int32_t>(sizeof signature);
  return file.Read(signature, n) == n &&
         std::equal(kArchiveSignature.begin(), kArchiveSignature.end(), signature);
}

}  // namespace

int CreateCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, WriterOptionSpecs({kHelpOption, kQuietOption, kForceOption}));
  const auto& positional = parsed.Positional();
  if (positional.size() < 2) throw EUsage("give the archive and at least one file or folder");
  WriterOptions options = ParseWriterOptions(parsed, console);
  const bool quiet = parsed.Has("-q");
  const fs::path target = positional[0];
  const std::vector<fs::path> paths(positional.begin() + 1, positional.end());
  const SourceFiles sources = CollectReporting(paths, options.codePage, console);
  const std::vector<SourceFile>& files = sources.files;
  // The LZMA2 dictionary is sized from the total of the collected files, so collection must come
  // first.
  options.lzma2Dictionary = Lzma2DictionaryFor(TotalFileSize(files));
  CommandInputs inputs;
  AddInputs(inputs, sources);
  // All refusals come before AtomicOutputFile is made, so a refused run opens no output.
  RefuseTargetAmongInputs(target, inputs);
  RefuseForeignTarget(target, parsed.Has("--force"), "an archive", StartsAsArchive);
  CheckSourceFileLimits(files);
  // An empty file list still writes an archive, with only a warning.
  if (files.empty()) console.err << "kqpack: warning: no files to pack; the archive is empty\n";

  AtomicOutputFile output(target);
  ProgressBar bar(console.err, console.terminal && !quiet, TotalFileSize(files));
  ArchiveWriter writer(output.Stream(), options);
  AddSourceFiles(
      writer, files, [&bar](const SourceFile& file) { StartFileItem(bar, file); },
      [&bar](const SourceFile&) { bar.FinishItem(); });
  const int64_t size = writer.Finish();
  // Commit is reached only after Finish returns, so an exception while writing skips it.
  output.Commit();
  bar.Clear();
  if (!quiet) {
    // Summary: the entry count, the bytes of the files read, and the archive's size as Finish
    // returned it.
    console.out << ShowPath(target) << ": " << files.size() << " entries, " << TotalFileSize(files)
                << " bytes in " << size << " bytes\n";
  }
  return kExitOk;
}

}  // namespace kq
