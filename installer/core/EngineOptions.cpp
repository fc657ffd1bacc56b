#include "installer/core/EngineOptions.h"

#include "installer/product/ProductFile.h"
#include "installer/lang/Language.h"
#include "installer/text/Text.h"

namespace kq {
namespace {

// Where an option may stand. The options of a run that another one started
// (Restart) say that the command line carries everything.
enum class Where { Anywhere, CommandLineOnly, Restart };

struct OptionRule {
  std::string_view name;  // upper case, with '=' when it takes a value
  Where where;
  std::string EngineOptions::*value;  // null for a switch
  bool EngineOptions::*flag;
};

constexpr OptionRule kOptions[] = {
    {"/S", Where::Anywhere, nullptr, &EngineOptions::silent},
    {"/OVERWRITE", Where::Anywhere, nullptr, &EngineOptions::overwrite},
    {"/CLOSEAPPS", Where::Anywhere, nullptr, &EngineOptions::closeApps},
    {"/D=", Where::Anywhere, &EngineOptions::folder, nullptr},
    {"/LOG=", Where::Anywhere, &EngineOptions::logFile, nullptr},
    {"/TASKS=", Where::Anywhere, &EngineOptions::tasks, &EngineOptions::tasksGiven},
    {"/LANG=", Where::Anywhere, &EngineOptions::language, nullptr},
    {"/SOURCE=", Where::CommandLineOnly, &EngineOptions::source, nullptr},
    {"/DATA=", Where::CommandLineOnly, &EngineOptions::data, nullptr},
    {"/KQ-ELEVATED", Where::Restart, nullptr, &EngineOptions::elevated},
    {"/KQ-UNINSTALL=", Where::Restart, &EngineOptions::uninstallFolder, nullptr},
    {"/KQ-HANDOFF=", Where::Restart, &EngineOptions::handoff, nullptr},
    {"/KQ-REMOVE=", Where::Restart, &EngineOptions::removeEngine, nullptr},
};

const OptionRule* FindOption(std::string_view token) {
  const size_t equals = token.find('=');
  const std::string name =
      FoldAscii(token.substr(0, equals == std::string_view::npos ? token.size() : equals + 1));
  for (const OptionRule& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

[[noreturn]] void RefuseOption(const char* origin, const char* what, std::string_view token) {
  throw EOptionError(Join({origin, ": ", what, " \"", token,
                           "\"; the options are /S, /D=<folder>, /LOG=<file>, /TASKS=<names>, "
                           "/LANG=<code>, /OVERWRITE and /CLOSEAPPS"}));
}

// A word of the options and the blanks before it.
struct Word {
  std::string text;
  std::string gap;
};

std::vector<Word> SplitWords(std::string_view text) {
  std::vector<Word> words;
  Word word;
  bool inWord = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) {
        words.push_back(std::move(word));
        word = {};
      }
      word.gap += c;
      inWord = false;
    } else {
      word.text += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

void ReadOptions(std::string_view text, Where where, const char* origin, EngineOptions& into) {
  const OptionRule* last = nullptr;  // the option whose value may go on
  for (const Word& word : SplitWords(text)) {
    const std::string& token = word.text;
    if (token.empty() || token.front() != '/') {
      if (!last || token.empty()) RefuseOption(origin, "unexpected", token);
      // The value goes on over blanks; a tab or line break among them stays
      // in it, to be refused with it.
      into.*(last->value) += Join({HoldsControlCharacter(word.gap) ? word.gap : " ", token});
    } else {
      const OptionRule* option = FindOption(token);
      if (!option || (option->where != Where::Anywhere && where == Where::Anywhere))
        RefuseOption(origin, "unknown option", token);
      last = option->value ? option : nullptr;
      if (option->flag) into.*(option->flag) = true;
      if (option->value) into.*(option->value) = token.substr(option->name.size());
    }
    if (last && HoldsControlCharacter(into.*(last->value)))
      throw EOptionError(Join({origin, ": the value of ", last->name,
                               " holds a control character (such as a line break or a tab), "
                               "which no option takes: ",
                               ShownText(into.*(last->value))}));
  }
}

std::string Quoted(std::string_view option, const std::string& value) {
  return Join({" \"", option, value, "\""});
}

}  // namespace

std::vector<std::string> SplitOptions(std::string_view text) {
  std::vector<std::string> tokens;
  for (Word& word : SplitWords(text)) tokens.push_back(std::move(word.text));
  return tokens;
}

bool ContinuesAnotherRun(std::string_view arguments) {
  for (const std::string& token : SplitOptions(arguments)) {
    const OptionRule* option = FindOption(token);
    if (option && option->where == Where::Restart) return true;
  }
  return false;
}

std::string_view ArgumentsOf(std::string_view commandLine) {
  size_t at = 0;
  if (!commandLine.empty() && commandLine.front() == '"') {
    at = commandLine.find('"', 1);
    at = at == std::string_view::npos ? commandLine.size() : at + 1;
  } else {
    at = commandLine.find_first_of(" \t");
    if (at == std::string_view::npos) at = commandLine.size();
  }
  while (at < commandLine.size() && (commandLine[at] == ' ' || commandLine[at] == '\t')) ++at;
  return commandLine.substr(at);
}

EngineOptions ParseEngineOptions(std::string_view arguments, std::string_view environment) {
  EngineOptions options;
  if (!ContinuesAnotherRun(arguments))
    ReadOptions(environment, Where::Anywhere, kOptionsVariable, options);
  ReadOptions(arguments, Where::CommandLineOnly, "command line", options);
  TaskChoice tasks;
  std::string unknown;
  if (!ParseTaskList(options.tasks, tasks, unknown))
    throw EOptionError(Join({"/TASKS=: unknown task \"", unknown, "\"; the tasks are ",
                             kTaskNames[0], " and ", kTaskNames[1]}));
  if (!options.language.empty() && !FindLanguage(options.language)) {
    std::string known;
    for (const LanguageInfo& language : KnownLanguages())
      known = known.empty() ? std::string(language.code) : Join({known, ", ", language.code});
    throw EOptionError(Join({"/LANG=", options.language,
                             ": no such language; the languages are ", known}));
  }
  return options;
}

bool AsksForSilence(std::string_view arguments, std::string_view environment) {
  if (ContinuesAnotherRun(arguments)) environment = {};
  for (const std::string_view text : {arguments, environment}) {
    for (const std::string& token : SplitOptions(text)) {
      if (EqualsIgnoringAsciiCase(token, "/S")) return true;
    }
  }
  return false;
}

std::string ElevatedParameters(const EngineOptions& options) {
  std::string text;
  if (!options.source.empty()) text += Quoted("/SOURCE=", options.source);
  if (!options.data.empty()) text += Quoted("/DATA=", options.data);
  if (options.silent) text += " /S";
  if (options.overwrite) text += " /OVERWRITE";
  if (options.closeApps) text += " /CLOSEAPPS";
  if (!options.folder.empty()) text += Quoted("/D=", options.folder);
  if (!options.logFile.empty()) text += Quoted("/LOG=", options.logFile);
  if (options.tasksGiven) text += Quoted("/TASKS=", options.tasks);
  if (!options.language.empty()) text += Quoted("/LANG=", options.language);
  text += " /KQ-ELEVATED";
  return text.substr(1);
}

std::string UninstallCopyParameters(const EngineOptions& options, const std::string& folder) {
  std::string text = Quoted("/KQ-UNINSTALL=", folder);
  if (options.silent) text += " /S";
  if (options.closeApps) text += " /CLOSEAPPS";
  if (!options.logFile.empty()) text += Quoted("/LOG=", options.logFile);
  if (!options.language.empty()) text += Quoted("/LANG=", options.language);
  return text.substr(1);
}

std::string RemoveEngineParameters(const std::string& engine) {
  return Quoted("/KQ-REMOVE=", engine).substr(1) + " /S";
}

}  // namespace kq
