/*
 * Holds a copy of a Windows image and reads its resources out once, at construction. SetIcon,
 * SetVersionInfo and SetExecutionLevel each change only that in-memory list. Image lays the
 * original bytes out again with the list as it stands, so the setters can run in any order and
 * Image can be called more than once.
 */
#include "tools/peimage/PeImageEditor.h"

#include <algorithm>

#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeImage.h"

namespace kq {
namespace {

// A resource with a text type never matches, even when its unused number equals `type`.
bool IsType(const Resource& r, uint16_t type) {
  return !r.type.IsText() && r.type.number == type;
}

}  // namespace

// Any value other than the two named cases, AsInvoker included, gives "asInvoker".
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
  // The attribute is searched for from the element's start; a match past the element's closing '>'
  // belongs to a later element and is refused as well.
  const size_t value = manifest.find(attribute, element);
  if (element == std::string::npos || elementEnd == std::string::npos || value > elementEnd) {
    throw EImageFormatError("the stub's manifest asks for no execution level");
  }
  const size_t valueStart = value + attribute.size();
  const size_t valueEnd = manifest.find('"', valueStart);
  if (valueEnd > elementEnd) throw EImageFormatError("the stub's manifest is malformed");
  std::string result = manifest;
  // Only the text between the quotes changes, so level="asInvoker" becomes
  // level="requireAdministrator" and everything around it is kept.
  result.replace(valueStart, valueEnd - valueStart, ExecutionLevelName(level));
  return result;
}

PeImageEditor::PeImageEditor(std::span<const uint8_t> image)
    : image_(image.begin(), image.end()), resources_(ReadImageResources(image)) {}

void PeImageEditor::SetIcon(const std::vector<IconImage>& images) {
  SetIconResources(resources_, images);
}

void PeImageEditor::SetVersionInfo(const VersionDetails& details) {
  // Every version resource goes, whatever its name or language, so exactly one remains afterwards:
  // name 1, kResourceLanguage, code page 0.
  std::erase_if(resources_, [](const Resource& r) { return IsType(r, kResourceVersion); });
  resources_.push_back(
      {{kResourceVersion, {}}, {1, {}}, kResourceLanguage, 0, BuildVersionResource(details)});
}

void PeImageEditor::SetExecutionLevel(ExecutionLevel level) {
  // Only the first manifest resource found is changed.
  auto manifest = std::find_if(resources_.begin(), resources_.end(),
                               [](const Resource& r) { return IsType(r, kResourceManifest); });
  if (manifest == resources_.end()) {
    throw EImageFormatError("the stub carries no manifest to set the execution level in");
  }
  const std::string text =
      kq::SetExecutionLevel({manifest->data.begin(), manifest->data.end()}, level);
  manifest->data.assign(text.begin(), text.end());
}

std::vector<uint8_t> PeImageEditor::Image() const {
  return ReplaceImageResources(image_, resources_);
}

}  // namespace kq
