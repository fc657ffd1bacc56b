#include "tools/setupbuilder/SetupResources.h"

namespace kq {

std::vector<uint8_t> ApplySetupResources(std::span<const uint8_t> stub,
                                         const SetupResources& resources) {
  if (resources.Empty()) return {stub.begin(), stub.end()};
  PeImageEditor editor(stub);
  if (!resources.icon.empty()) editor.SetIcon(resources.icon);
  if (!resources.version.Empty()) editor.SetVersionInfo(resources.version);
  if (resources.level) editor.SetExecutionLevel(*resources.level);
  return editor.Image();
}

}  // namespace kq
