/*
 * Declares the sfx command's resource options and reads them into SetupFileOptions. Missing
 * version details become empty strings. A given version number is parsed and each detail text is
 * converted to UTF-16 at once, so a bad value fails as a usage error before any file is built.
 */
#include "tools/kqpack/SfxResources.h"

#include "tools/kqpack/Console.h"
#include "tools/peimage/PeBytes.h"

namespace kq {

const std::vector<OptionSpec> kSetupResourceOptions = {
    {{"--icon"}, true},         {{"--elevation"}, true},
    {{"--product-name"}, true}, {{"--product-version"}, true},
    {{"--publisher"}, true},    {{"--description"}, true},
    {{"--copyright"}, true}};

namespace {

ExecutionLevel ParseLevel(const std::string& text) {
  // Only these three exact words are accepted; any other spelling raises EUsage.
  if (text == "user") return ExecutionLevel::AsInvoker;
  if (text == "highest") return ExecutionLevel::HighestAvailable;
  if (text == "admin") return ExecutionLevel::RequireAdministrator;
  throw EUsage("--elevation takes user, highest or admin, not '" + text + "'");
}

}  // namespace

void ParseSetupResourceOptions(const ParsedArgs& parsed, SetupFileOptions& options) {
  VersionDetails& v = options.version;
  v.productName = parsed.Value("--product-name").value_or("");
  v.version = parsed.Value("--product-version").value_or("");
  v.publisher = parsed.Value("--publisher").value_or("");
  v.description = parsed.Value("--description").value_or("");
  v.copyright = parsed.Value("--copyright").value_or("");
  try {
    // The results of these calls are unused; they run only so that an EImageFormatError for a
    // value the later stages could not use is raised here and turned into EUsage.
    if (!v.version.empty()) ParseVersionNumber(v.version);
    for (const std::string* text : {&v.productName, &v.publisher, &v.description, &v.copyright})
      Utf8ToUtf16(*text);
  } catch (const EImageFormatError& e) {
    throw EUsage(e.Message());
  }
  // When an option is absent, the level and the icon are left as they are in options.
  if (auto level = parsed.Value("--elevation")) options.level = ParseLevel(*level);
  if (auto icon = parsed.Value("--icon")) options.icon = *icon;
}

}  // namespace kq
