// The sfx command's options for the launcher's resources: icon, version
// details and the execution level of its manifest.
#pragma once

#include <vector>

#include "tools/kqpack/CommandLine.h"
#include "tools/setupbuilder/SetupResources.h"

namespace kq {

extern const std::vector<OptionSpec> kSetupResourceOptions;

// Reads the options and the icon file they name. Raises EUsage for a bad
// option value and Exception, naming the file, for an icon file that cannot
// be read or is no usable icon.
SetupResources ParseSetupResourceOptions(const ParsedArgs& parsed);

}  // namespace kq
