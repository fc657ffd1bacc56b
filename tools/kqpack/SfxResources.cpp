#include "tools/kqpack/SfxResources.h"

#include <filesystem>

#include "tools/hostfiles/FileSources.h"
#include "tools/kqpack/Console.h"
#include "tools/peimage/PeBytes.h"

namespace fs = std::filesystem;

namespace kq {

const std::vector<OptionSpec> kSetupResourceOptions = {
    {{"--icon"}, true},         {{"--elevation"}, true},
    {{"--product-name"}, true}, {{"--product-version"}, true},
    {{"--publisher"}, true},    {{"--description"}, true},
    {{"--copyright"}, true}};

namespace {

std::vector<IconImage> ReadIcon(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  try {
    if (!ec && size > kLargestIconFile) {
      throw EImageFormatError("the icon file is larger than " +
                              std::to_string(kLargestIconFile / (1024 * 1024)) + " MiB");
    }
    return ParseIconFile(ReadFileBytes(path));
  } catch (const EImageFormatError& e) {
    throw Exception(path.string() + ": " + e.Message());
  }
}

ExecutionLevel ParseLevel(const std::string& text) {
  if (text == "user") return ExecutionLevel::AsInvoker;
  if (text == "highest") return ExecutionLevel::HighestAvailable;
  if (text == "admin") return ExecutionLevel::RequireAdministrator;
  throw EUsage("--elevation takes user, highest or admin, not '" + text + "'");
}

}  // namespace

SetupResources ParseSetupResourceOptions(const ParsedArgs& parsed) {
  SetupResources resources;
  VersionDetails& v = resources.version;
  v.productName = parsed.Value("--product-name").value_or("");
  v.version = parsed.Value("--product-version").value_or("");
  v.publisher = parsed.Value("--publisher").value_or("");
  v.description = parsed.Value("--description").value_or("");
  v.copyright = parsed.Value("--copyright").value_or("");
  try {
    if (!v.version.empty()) ParseVersionNumber(v.version);
    for (const std::string* text : {&v.productName, &v.publisher, &v.description, &v.copyright})
      Utf8ToUtf16(*text);
  } catch (const EImageFormatError& e) {
    throw EUsage(e.Message());
  }
  if (auto level = parsed.Value("--elevation")) resources.level = ParseLevel(*level);
  if (auto icon = parsed.Value("--icon")) resources.icon = ReadIcon(*icon);
  return resources;
}

}  // namespace kq
