#include "tools/setupbuilder/SetupResources.h"

#include <algorithm>

#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeImage.h"

namespace kq {
namespace {

bool IsType(const Resource& r, uint16_t type) {
  return !r.type.IsText() && r.type.number == type;
}

}  // namespace

const char* ExecutionLevelName(ExecutionLevel level) {
  switch (level) {
    case ExecutionLevel::HighestAvailable:
      return "highestAvailable";
    case ExecutionLevel::RequireAdministrator:
      return "requireAdministrator";
    case ExecutionLevel::AsInvoker:
      break;
  }
  return "asInvoker";
}

std::string SetExecutionLevel(const std::string& manifest, ExecutionLevel level) {
  const size_t element = manifest.find("<requestedExecutionLevel");
  const size_t elementEnd = manifest.find('>', element);
  const std::string attribute = "level=\"";
  const size_t value = manifest.find(attribute, element);
  if (element == std::string::npos || elementEnd == std::string::npos || value > elementEnd) {
    throw EImageFormatError("the stub's manifest asks for no execution level");
  }
  const size_t valueStart = value + attribute.size();
  const size_t valueEnd = manifest.find('"', valueStart);
  if (valueEnd > elementEnd) throw EImageFormatError("the stub's manifest is malformed");
  std::string result = manifest;
  result.replace(valueStart, valueEnd - valueStart, ExecutionLevelName(level));
  return result;
}

std::vector<uint8_t> ApplySetupResources(std::span<const uint8_t> stub,
                                         const SetupResources& resources) {
  if (resources.Empty()) return {stub.begin(), stub.end()};
  std::vector<Resource> list = ReadImageResources(stub);
  if (!resources.icon.empty()) SetIconResources(list, resources.icon);
  if (!resources.version.Empty()) {
    std::erase_if(list, [](const Resource& r) { return IsType(r, kResourceVersion); });
    list.push_back({{kResourceVersion, {}},
                    {1, {}},
                    kResourceLanguage,
                    0,
                    BuildVersionResource(resources.version)});
  }
  if (resources.level) {
    auto manifest = std::find_if(list.begin(), list.end(),
                                 [](const Resource& r) { return IsType(r, kResourceManifest); });
    if (manifest == list.end()) {
      throw EImageFormatError("the stub carries no manifest to set the execution level in");
    }
    const std::string text =
        SetExecutionLevel({manifest->data.begin(), manifest->data.end()}, *resources.level);
    manifest->data.assign(text.begin(), text.end());
  }
  return ReplaceImageResources(stub, list);
}

}  // namespace kq
