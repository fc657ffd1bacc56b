/*
 * Runs kqpack by sending its first argument to a command function from a fixed table, after
 * handling --version and help itself. The chosen command gets the remaining arguments and the
 * console. A --help or -h among those arguments, before any "--", prints that command's help
 * instead of running it. A usage failure inside a command exits with kExitUsageError and a hint to
 * that command's help, and any other std::exception exits with kExitDataError.
 */
#include "tools/kqpack/Kqpack.h"

#include <functional>
#include <utility>

#include "tools/kqpack/Commands.h"
#include "tools/kqpack/NameText.h"

namespace kq {
namespace {

struct Command {
  const char* shortName;
  const char* longName;
  int (*run)(const Args&, Console&);
};

// Each command is found by either its short or its long name; sfx and verify use the same word for
// both.
constexpr Command kCommands[] = {
    {"a", "create", CreateCommand},      {"l", "list", ListCommand},   {"t", "test", TestCommand},
    {"x", "extract", ExtractCommand},    {"p", "print", PrintCommand}, {"sfx", "sfx", SfxCommand},
    {"verify", "verify", VerifyCommand},
};

const Command* FindCommand(const std::string& word) {
  for (const Command& c : kCommands) {
    if (word == c.shortName || word == c.longName) return &c;
  }
  return nullptr;
}

bool AsksForHelp(const Args& args) {
  for (const std::string& arg : args) {
    // Arguments after "--" are left to the command, so a file named "-h" after it does not ask for
    // help.
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int RunKqpack(const std::vector<std::string>& args, Console& console) {
  if (args.empty()) {
    console.err << GeneralHelp();
    return kExitUsageError;
  }
  const std::string& word = args.front();
  if (word == "--version") {
    console.out << "kqpack " << KQ_VERSION << "\n";
    return kExitOk;
  }
  if (word == "--help" || word == "-h" || word == "help") {
    // "help" followed by an unknown word is a usage error rather than a fall back to the general
    // help.
    if (args.size() > 1 && !FindCommand(args[1])) {
      console.err << "kqpack: unknown command '" << ShownText(args[1])
                  << "'; try 'kqpack --help'\n";
      return kExitUsageError;
    }
    console.out << (args.size() > 1 ? CommandHelp(args[1]) : GeneralHelp());
    return kExitOk;
  }
  const Command* command = FindCommand(word);
  if (!command) {
    console.err << "kqpack: unknown command '" << ShownText(word) << "'; try 'kqpack --help'\n";
    return kExitUsageError;
  }
  const Args rest(args.begin() + 1, args.end());
  if (AsksForHelp(rest)) {
    console.out << CommandHelp(word);
    return kExitOk;
  }
  try {
    return command->run(rest, console);
  } catch (const EUsage& e) {
    console.err << "kqpack " << command->longName << ": " << ShownText(e.Message())
                << "; try 'kqpack " << command->longName << " --help'\n";
    return kExitUsageError;
  } catch (const std::exception& e) {
    console.err << "kqpack: " << ShownText(e.what()) << "\n";
    return kExitDataError;
  }
}

}  // namespace kq
