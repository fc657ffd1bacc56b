// Changes to the resources of a Windows image that a program's details live
// in: its icon, its version information and the execution level its manifest
// asks for. The resources are read once, changed in memory, and the image is
// laid out again with them (ReplaceImageResources).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/peimage/IconFile.h"
#include "tools/peimage/PeResources.h"
#include "tools/peimage/VersionInfo.h"

namespace kq {

enum class ExecutionLevel { AsInvoker, HighestAvailable, RequireAdministrator };

// The manifest's name for a level.
const char* ExecutionLevelName(ExecutionLevel level);

// Sets the level attribute of the manifest's requestedExecutionLevel element.
// Raises EImageFormatError when the manifest has no such element.
std::string SetExecutionLevel(const std::string& manifest, ExecutionLevel level);

class PeImageEditor {
 public:
  // Raises EImageFormatError when the image's resources cannot be read.
  explicit PeImageEditor(std::span<const uint8_t> image);

  // Replaces every icon and icon group by the images (SetIconResources).
  void SetIcon(const std::vector<IconImage>& images);
  // Replaces the version information.
  void SetVersionInfo(const VersionDetails& details);
  // Raises EImageFormatError when the image carries no manifest, or one that
  // asks for no level.
  void SetExecutionLevel(ExecutionLevel level);

  // The image with the resources as changed. Raises EImageFormatError when
  // the image cannot take them (see ReplaceImageResources).
  std::vector<uint8_t> Image() const;

 private:
  std::vector<uint8_t> image_;
  std::vector<Resource> resources_;
};

}  // namespace kq
