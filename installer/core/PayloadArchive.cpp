#include "installer/core/PayloadArchive.h"

#include "archive/EntryExpansion.h"
#include "archive/EntryNames.h"
#include "installer/core/InstallerErrors.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"
#include "runtime/RegionStream.h"

namespace kq {

std::unique_ptr<TStream> OpenPayloadBlock(InstallerPlatform& platform,
                                          const std::string& setupPath) {
  std::unique_ptr<TStream> file = platform.OpenForReading(setupPath);
  const SetupBlocks blocks = ReadSetupBlocks(*file);
  if (!blocks.HasPayload())
    RaiseInstallError({"The setup file ", setupPath,
                       " carries nothing to install: it is damaged or not a setup file."});
  if (!blocks.Whole())
    RaiseInstallError({"The setup file ", setupPath,
                       " is damaged: its payload is cut short. Download it again."});
  return std::make_unique<RegionStream>(std::move(file), blocks.second->DataStart(),
                                        blocks.second->length);
}

void PayloadWalk::Expand(TStream& out, Progress progress) {
  if (!ExpandEntryCarefully(reader_, walk_.Archive(), walk_.MethodId(), walk_.Entry(), out,
                            progress))
    throw EInstallCancelled();
}

std::optional<std::vector<uint8_t>> ReadArchiveEntry(TStream& archive, const std::string& name) {
  archive.SetPosition(0);
  PayloadWalk walk(archive);
  while (walk.Next()) {
    if (!NamesMatch(walk.Name(), name)) continue;
    TMemoryStream content;
    walk.Expand(content);
    return std::move(content.Bytes());
  }
  return std::nullopt;
}

}  // namespace kq
