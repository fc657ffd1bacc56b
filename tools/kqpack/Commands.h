// The kqpack commands. Each takes its own arguments (after the command word)
// and returns the exit code; usage errors are raised as EUsage.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/CodePages.h"
#include "tools/archivecheck/EntryTests.h"
#include "tools/kqpack/CommandLine.h"
#include "tools/kqpack/Console.h"

namespace kq {

using Args = std::vector<std::string>;

int CreateCommand(const Args& args, Console& console);
int ListCommand(const Args& args, Console& console);
int TestCommand(const Args& args, Console& console);
int ExtractCommand(const Args& args, Console& console);
int PrintCommand(const Args& args, Console& console);
int SfxCommand(const Args& args, Console& console);
int VerifyCommand(const Args& args, Console& console);

// Options several commands share.
inline const OptionSpec kHelpOption{{"--help", "-h"}};
inline const OptionSpec kQuietOption{{"-q", "--quiet"}};
inline const OptionSpec kKeyOption{{"--key"}, true};
inline const OptionSpec kMethodOption{{"-m", "--method"}, true};
inline const OptionSpec kScrambleOption{{"--scramble"}};
inline const OptionSpec kForceOption{{"--force"}};
inline const OptionSpec kCodePageOption{{"--codepage"}, true};
// The options of commands that write archives: method, key, level, threads,
// code page.
std::vector<OptionSpec> WriterOptionSpecs(std::vector<OptionSpec> more);

// Pieces that the create and sfx commands share.
struct WriterOptions;
// The writer's options from the command line; `defaultMethod` without -m.
WriterOptions ParseWriterOptions(const ParsedArgs& parsed, Console& console,
                                 const char* defaultMethod = "LH5");
// The code page of --codepage (default 1252); EUsage for an unknown one.
CodePage CodePageOption(const ParsedArgs& parsed);

// Tests every entry of a listed archive, reporting each verdict (failures on
// standard error, named by the entry); also counts bytes after the last entry
// a reader reaches as a failure of `what`. Returns the number of failures.
// `digested` receives each sound entry's SHA-256 digest.
int TestArchiveEntries(TKQInstCompress& component, TStream& file, const ArchiveListing& listing,
                       const std::string& what, bool quiet, CodePage page, Console& console,
                       std::span<const char* const> reservedNames = {},
                       EntryDigested digested = {});

// The help text of a command (by any of its names), or empty.
std::string CommandHelp(const std::string& command);
std::string GeneralHelp();

}  // namespace kq
