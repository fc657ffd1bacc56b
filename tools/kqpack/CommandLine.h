// Splits a command's arguments into options and positional arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kq {

struct OptionSpec {
  std::vector<std::string> names;  // e.g. {"-m", "--method"}; the first is the canonical one
  bool takesValue = false;
  bool repeatable = false;
};

class ParsedArgs {
 public:
  // Raises EUsage for unknown options, missing values and repeats.
  ParsedArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

// Parses a key: a signed decimal or a 0x hexadecimal 32-bit value, not 0.
int32_t ParseKey(const std::string& text);

}  // namespace kq
