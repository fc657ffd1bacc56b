#include "installer/core/EngineOptions.h"

#include "installer/product/Text.h"

namespace kq {
namespace {

enum class Where { Anywhere, CommandLineOnly };

struct OptionRule {
  std::string_view name;  // upper case, with '=' when it takes a value
  Where where;
  std::string EngineOptions::*value;  // null for a switch
  bool EngineOptions::*flag;
};

constexpr OptionRule kOptions[] = {
    {"/S", Where::Anywhere, nullptr, &EngineOptions::silent},
    {"/D=", Where::Anywhere, &EngineOptions::folder, nullptr},
    {"/LOG=", Where::Anywhere, &EngineOptions::logFile, nullptr},
    {"/SOURCE=", Where::CommandLineOnly, &EngineOptions::source, nullptr},
    {"/DATA=", Where::CommandLineOnly, &EngineOptions::data, nullptr},
    {"/KQ-ELEVATED", Where::CommandLineOnly, nullptr, &EngineOptions::elevated},
    {"/KQ-UNINSTALL=", Where::CommandLineOnly, &EngineOptions::uninstallFolder, nullptr},
    {"/KQ-HANDOFF=", Where::CommandLineOnly, &EngineOptions::handoff, nullptr},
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
  throw EOptionError(Join(
      {origin, ": ", what, " \"", token, "\"; the options are /S, /D=<folder> and /LOG=<file>"}));
}

void ReadOptions(std::string_view text, Where where, const char* origin, EngineOptions& into) {
  std::string* lastValue = nullptr;
  for (const std::string& token : SplitOptions(text)) {
    if (token.empty() || token.front() != '/') {
      if (!lastValue || token.empty()) RefuseOption(origin, "unexpected", token);
      *lastValue += ' ' + token;
      continue;
    }
    const OptionRule* option = FindOption(token);
    if (!option || (option->where == Where::CommandLineOnly && where == Where::Anywhere))
      RefuseOption(origin, "unknown option", token);
    if (option->flag) {
      into.*(option->flag) = true;
      lastValue = nullptr;
    } else {
      lastValue = &(into.*(option->value));
      *lastValue = token.substr(option->name.size());
    }
  }
}

std::string Quoted(std::string_view option, const std::string& value) {
  return Join({" \"", option, value, "\""});
}

}  // namespace

std::vector<std::string> SplitOptions(std::string_view text) {
  std::vector<std::string> tokens;
  std::string token;
  bool inToken = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inToken = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inToken) tokens.push_back(std::move(token));
      token.clear();
      inToken = false;
    } else {
      token += c;
      inToken = true;
    }
  }
  if (inToken) tokens.push_back(std::move(token));
  return tokens;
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
  ReadOptions(environment, Where::Anywhere, kOptionsVariable, options);
  ReadOptions(arguments, Where::CommandLineOnly, "command line", options);
  return options;
}

bool AsksForSilence(std::string_view arguments, std::string_view environment) {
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
  if (!options.folder.empty()) text += Quoted("/D=", options.folder);
  if (!options.logFile.empty()) text += Quoted("/LOG=", options.logFile);
  text += " /KQ-ELEVATED";
  return text.substr(1);
}

std::string UninstallCopyParameters(const EngineOptions& options, const std::string& folder) {
  std::string text = Quoted("/KQ-UNINSTALL=", folder);
  if (options.silent) text += " /S";
  if (!options.logFile.empty()) text += Quoted("/LOG=", options.logFile);
  return text.substr(1);
}

}  // namespace kq
