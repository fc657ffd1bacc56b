// kqpack sfx: the options of BuildSetupFile from the command line, and what
// it reports on the console.
#include <filesystem>
#include <optional>

#include "tools/kqpack/Commands.h"
#include "tools/kqpack/ConsoleReports.h"
#include "tools/kqpack/InstalledData.h"
#include "tools/kqpack/NameText.h"
#include "tools/kqpack/ProgressBar.h"
#include "tools/kqpack/SfxResources.h"
#include "tools/setupbuilder/SetupFile.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

// The option's value, or else what `fallback` finds.
fs::path ValueOr(const ParsedArgs& parsed, const std::string& option, fs::path (*fallback)()) {
  const auto value = parsed.Value(option);
  // The fallback runs only when the option is absent, so the installed-file lookup, and its error,
  // happen only when no path is given.
  return value ? fs::path(*value) : fallback();
}

std::string RequiredValue(const ParsedArgs& parsed, const std::string& option) {
  auto value = parsed.Value(option);
  // This EUsage reaches RunKqpack, which reports it as a usage error with exit code 2.
  if (!value) throw EUsage("option '" + option + "' is required");
  return *value;
}

// The build's events on the console: warnings and the payload archive's
// failures on standard error, packing on a progress bar.
class SfxConsole : public SetupFileEvents {
 public:
  SfxConsole(Console& console, bool quiet, const SetupFileOptions& options)
      : console_(console),
        quiet_(quiet),
        payloadTest_(console, options.writer.codePage, options.payload.string(), true, 0) {}

  void FileLeftOut(const std::string& warning) override { WarnLeftOut(console_, warning); }
  void PayloadArchiveFailure(const ListedEntry* entry, const std::string& message) override {
    payloadTest_.Failure(entry, message);
  }
  void PackingStarts(int64_t totalBytes) override {
    // The bar is made only here, once the total byte count is known, and it draws only on a
    // terminal without -q.
    bar_.emplace(console_.err, console_.terminal && !quiet_, totalBytes);
  }
  // FileStarts, FileAdded and PackingEnds use bar_ without checking it, so they need PackingStarts
  // to have run first.
  void FileStarts(const SourceFile& file) override { StartFileItem(*bar_, file); }
  void FileAdded(const SourceFile&) override { bar_->FinishItem(); }
  void PackingEnds() override { bar_->Clear(); }

 private:
  Console& console_;
  bool quiet_;
  ConsoleTestReport payloadTest_;
  std::optional<ProgressBar> bar_;
};

}  // namespace

int SfxCommand(const Args& args, Console& console) {
  std::vector<OptionSpec> specs = WriterOptionSpecs({kHelpOption,
                                                     kQuietOption,
                                                     {{"--stub"}, true},
                                                     {{"--engine"}, true},
                                                     {{"--engine-file"}, true, true},
                                                     {{"--payload"}, true},
                                                     {{"-o", "--output"}, true},
                                                     {{"--product"}, true},
                                                     kForceOption,
                                                     {{"--allow-empty"}},
                                                     {{"--x64-stub"}}});
  // The resource options are appended so that one ParsedArgs checks every option of the command.
  specs.insert(specs.end(), kSetupResourceOptions.begin(), kSetupResourceOptions.end());
  const ParsedArgs parsed(args, specs);
  // sfx takes no positional arguments; the first one found is named in the error.
  if (!parsed.Positional().empty()) {
    throw EUsage("unexpected argument '" + parsed.Positional().front() + "'");
  }
  SetupFileOptions options;
  // The payload and the output are required, while the stub and the engine fall back to the
  // installed copies.
  options.payload = RequiredValue(parsed, "--payload");
  options.output = RequiredValue(parsed, "-o");
  options.stub = ValueOr(parsed, "--stub", InstalledStub);
  options.engine = ValueOr(parsed, "--engine", InstalledEngine);
  const bool quiet = parsed.Has("-q");
  options.writer = ParseWriterOptions(parsed, console, "LZMA2");
  ParseSetupResourceOptions(parsed, options);
  if (auto product = parsed.Value("--product")) options.product = *product;
  // Each --engine-file value given is added in the order it appears.
  for (const std::string& extra : parsed.Values("--engine-file")) {
    options.engineFiles.emplace_back(extra);
  }
  options.allowEmptyPayload = parsed.Has("--allow-empty");
  options.allowX64Stub = parsed.Has("--x64-stub");
  options.replaceOtherFile = parsed.Has("--force");

  // The events are built only after every option is read, because the constructor copies the code
  // page and the payload path.
  SfxConsole events(console, quiet, options);
  SetupFileReport written;
  try {
    written = BuildSetupFile(options, events);
  } catch (const ESetupOptionsError& e) {
    // Bad setup options from the builder become usage errors, so the user gets the hint to sfx
    // --help.
    throw EUsage(e.Message());
  }
  // -q suppresses the license and the summary line; warnings and failures still go to standard
  // error through the events.
  if (!quiet) {
    if (!written.license.empty()) console.out << written.license << "\n";
    console.out << options.output.string() << ": stub " << written.stubSize << " bytes, block 1 "
                << written.block1Length << " bytes (" << written.block1Entries
                << " entries), block 2 " << written.block2Length << " bytes";
    // The builder may leave block 2's entry count unset, and the count is printed only when it is
    // present.
    if (written.block2Entries) console.out << " (" << *written.block2Entries << " entries)";
    console.out << "\n";
  }
  return kExitOk;
}

}  // namespace kq
