// What the setup build step writes into the launcher stub's resources: the
// product's icon, its version details and the execution level its manifest
// asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/peimage/PeImageEditor.h"

namespace kq {

struct SetupResources {
  std::vector<IconImage> icon;  // none: the stub's icon, if any, stays
  VersionDetails version;       // empty: the stub's version information stays
  std::optional<ExecutionLevel> level;

  bool Empty() const { return icon.empty() && version.Empty() && !level; }
};

// The stub with the given resources written into it; an unchanged copy when
// `resources` is empty. Raises EImageFormatError when the stub cannot take
// them (for a level: when it carries no manifest).
std::vector<uint8_t> ApplySetupResources(std::span<const uint8_t> stub,
                                         const SetupResources& resources);

}  // namespace kq
