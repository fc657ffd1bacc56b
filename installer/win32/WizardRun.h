// The engine with the wizard's windows: the work runs on a worker thread
// while this thread shows the pages.
#pragma once

#include <optional>
#include <string>

#include "installer/core/InstallerPlatform.h"

namespace kq {

// Runs the engine as RunEngine does, with the wizard as its face; the icon
// of `iconFile` (the setup file, which carries the product's icon) marks the
// windows. Starts the installed program afterwards when the person asked
// for it. Nothing when no window can be made (no display): the caller then
// runs the engine without the wizard.
std::optional<int> RunEngineWithWizard(InstallerPlatform& platform, const std::string& arguments,
                                       const std::string& environment, const std::string& iconFile);

}  // namespace kq
