/*
 * Parses a command's arguments against a table of OptionSpec, all in the constructor, into values
 * keyed by each option's canonical (first) name plus the positional arguments. Has, Value and
 * Values only read that map, so they must be asked by the canonical name, e.g. "-q" rather than
 * "--quiet". ParseKey turns key text into a nonzero 32-bit key.
 */
#include "tools/kqpack/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tools/kqpack/Console.h"

namespace kq {

ParsedArgs::ParsedArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  auto find = [&](const std::string& name) -> const OptionSpec* {
    for (const OptionSpec& option : specs) {
      if (std::find(option.names.begin(), option.names.end(), name) != option.names.end())
        return &option;
    }
    return nullptr;
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and everything after "--" are positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options split at '=': "-m=LH5" is looked up whole and fails as unknown.
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const OptionSpec* option = find(name);
    if (!option) throw EUsage("unknown option '" + name + "'");
    // Aliases share one slot, so "-m A --method B" counts as given twice.
    std::vector<std::string>& slot = values_[option->names.front()];
    if (!slot.empty() && !option->repeatable) throw EUsage("option '" + name + "' given twice");
    if (!option->takesValue) {
      if (inlineValue) throw EUsage("option '" + name + "' takes no value");
      // A flag records an empty value so that Has finds it and a repeat is caught.
      slot.emplace_back();
      continue;
    }
    if (inlineValue) {
      slot.push_back(*inlineValue);
    } else if (i + 1 < args.size()) {
      // The next argument is taken even if it starts with '-', so "--key -5" works.
      slot.push_back(args[++i]);
    } else {
      throw EUsage("option '" + name + "' needs a value");
    }
  }
}

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  // Never empty: the constructor leaves an empty slot only when it throws, and then no object
  // exists.
  return it->second.back();
}

std::vector<std::string> ParsedArgs::Values(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

int32_t ParseKey(const std::string& text) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char* digits = text.c_str() + (hex ? 2 : 0);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(digits, &end, hex ? 16 : 10);
  // Hexadecimal is read as unsigned bits, so 0xFFFFFFFF becomes -1 at the return.
  const bool inRange =
      hex ? value >= 0 && value <= 0xFFFFFFFFll : value >= -2147483648ll && value <= 2147483647ll;
  if (*digits == '\0' || *end != '\0' || errno != 0 || !inRange || (hex && *digits == '-')) {
    throw EUsage("'" + text + "' is not a 32-bit key (decimal, or hexadecimal with 0x)");
  }
  if (value == 0) throw EUsage("a key of 0 means no key; give a nonzero key");
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace kq
