#include "installer/core/PayloadArchive.h"

#include "archive/ArchiveShape.h"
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
    RaiseSetupDamaged({setupPath, " carries nothing to install"});
  if (!blocks.Whole())
    RaiseSetupDamaged({setupPath, ": its payload is cut short"});
  return std::make_unique<RegionStream>(std::move(file), blocks.second->DataStart(),
                                        blocks.second->length);
}

void PayloadWalk::Expand(TStream& out, Progress progress) {
  if (!ExpandEntryCarefully(reader_, walk_.Archive(), walk_.MethodId(), walk_.Entry(), out,
                            progress))
    throw EInstallCancelled();
}

std::vector<std::string> PayloadWalk::EndProblems() const {
  return WalkEndProblems(
      {walk_.DataEnd(), walk_.Archive().Size(), walk_.Header().TotalSize, walk_.ReachedTotal()});
}

void PayloadWalk::Expand(TStream& out, Progress progress, const Sha256Digest& expected) {
  DigestStream digested(out);
  Expand(digested, progress);
  if (digested.Finish() != expected)
    throw Exception("its content differs from the SHA-256 digest its list gives");
}

std::optional<std::vector<uint8_t>> ReadArchiveEntry(TStream& archive, const std::string& name,
                                                     int64_t sizeLimit) {
  archive.SetPosition(0);
  PayloadWalk walk(archive);
  while (walk.Next()) {
    if (!NamesMatch(walk.Name(), name)) continue;
    if (walk.Record().ExpandedSize > sizeLimit)
      RaiseSetupDamaged({"its ", name, " is too large"});
    TMemoryStream content;
    walk.Expand(content);
    return std::move(content.Bytes());
  }
  return std::nullopt;
}

std::vector<FileDigest> ReadFileDigests(TStream& block1) {
  const auto list = ReadArchiveEntry(block1, kFileDigestsEntryName, kLargestFileDigests);
  if (!list)
    RaiseSetupDamaged({"it carries no list of its files, ", kFileDigestsEntryName});
  return ParseFileDigests({reinterpret_cast<const char*>(list->data()), list->size()});
}

}  // namespace kq
