// The sfx command's options for the launcher's resources: icon, version
// details and the execution level of its manifest.
#pragma once

#include <vector>

#include "tools/kqpack/CommandLine.h"
#include "tools/setupbuilder/SetupFile.h"

namespace kq {

extern const std::vector<OptionSpec> kSetupResourceOptions;

// Reads the options into `options`. Raises EUsage for a bad option value.
void ParseSetupResourceOptions(const ParsedArgs& parsed, SetupFileOptions& options);

}  // namespace kq
