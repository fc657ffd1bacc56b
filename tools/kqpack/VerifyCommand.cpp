// Checks a setup file the way the launcher and the installer engine read it.
#include <algorithm>
#include <optional>
#include <vector>

#include "archive/EntryNames.h"
#include "runtime/RegionStream.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/hostfiles/SystemFile.h"
#include "tools/kqpack/Commands.h"
#include "tools/peimage/PeHeaders.h"
#include "tools/setupbuilder/SetupImage.h"

namespace kq {
namespace {

constexpr int32_t kHeadBytes = 65536;

// Checks the bytes after block 2: none, or the certificate table a code
// signer appends (after at most 7 zero bytes that align it to 8).
void CheckTail(TStream& file, int64_t end, int64_t size, const std::optional<PeHeaders>& pe) {
  if (end == size) return;
  const int64_t tail = size - end;
  const PeDirectory certificate = pe ? pe->Directory(kCertificateDirectory) : PeDirectory{};
  if (certificate.size != 0 && certificate.rva >= end && certificate.rva - end < 8 &&
      int64_t{certificate.rva} + certificate.size == size) {
    std::vector<uint8_t> padding(static_cast<size_t>(certificate.rva - end));
    file.SetPosition(end);
    file.ReadBuffer(padding.data(), static_cast<int32_t>(padding.size()));
    if (std::all_of(padding.begin(), padding.end(), [](uint8_t b) { return b == 0; })) return;
  }
  throw Exception(std::to_string(tail) +
                  " bytes follow block 2 that are neither payload nor a signature");
}

}  // namespace

int VerifyCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kQuietOption, kKeyOption, kCodePageOption});
  const CodePage page = CodePageOption(parsed);
  if (parsed.Positional().size() != 1) throw EUsage("give exactly one setup file");
  const std::string& path = parsed.Positional()[0];
  const bool quiet = parsed.Has("-q");
  TKQInstCompress component;
  if (auto key = parsed.Value("--key")) component.Key = ParseKey(*key);

  SystemFile file(path);
  const int64_t size = file.Size();
  const SetupBlocks blocks = ReadSetupBlocks(file);
  const MarkerSearch& search = blocks.search;
  if (!blocks.HasPayload()) throw Exception(path + ": no payload: " + DescribeMarkerSearch(search));
  const int64_t stubSize = search.Offset();
  if (search.markerAt + kMarkerLength + kSlotLength > stubSize) {
    throw Exception(path + ": the marker lies outside the stub that its slot announces");
  }
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size, kHeadBytes)));
  file.SetPosition(0);
  file.ReadBuffer(head.data(), static_cast<int32_t>(head.size()));
  const std::optional<PeHeaders> pe = ParsePeHeaders(head);
  if (pe && static_cast<int64_t>(pe->SectionsEnd()) > stubSize) {
    throw Exception(path + ": the slot says the stub ends at " + std::to_string(stubSize) +
                    ", inside the launcher image's sections (which end at " +
                    std::to_string(pe->SectionsEnd()) + ")");
  }
  if (!quiet) console.out << "stub: " << stubSize << " bytes, slot matches\n";

  int failed = 0;
  const auto checkBlock = [&](int number, const PayloadBlock& block) {
    const std::string what = path + ": block " + std::to_string(number);
    if (block.fit != BlockFit::kFits) throw Exception(what + ": " + DescribeBlockFit(block, size));
    RegionStream region(file, block.DataStart(), block.length);
    const ArchiveListing listing = ListArchive(component, region);
    if (listing.size < ArchiveHeader::kSize) throw Exception(what + ": not an archive");
    if (number == 1 && std::none_of(listing.entries.begin(), listing.entries.end(),
                                    [](auto& e) { return NamesMatch(e.name, kEngineEntryName); })) {
      console.err << "kqpack: " << what << ": no entry " << kEngineEntryName << "\n";
      ++failed;
    }
    if (!quiet) console.out << "block " << number << ": " << block.length << " bytes\n";
    // Block 2 goes into the install folder beside the uninstaller's files.
    failed += TestArchiveEntries(
        component, region, listing, what, quiet, page, console,
        number == 2 ? std::span(kReservedPayloadNames) : std::span<const char* const>());
  };
  checkBlock(1, blocks.first);
  checkBlock(2, *blocks.second);
  try {
    CheckTail(file, blocks.second->End(), size, pe);
  } catch (const Exception& e) {
    console.err << "kqpack: " << path << ": " << e.Message() << "\n";
    ++failed;
  }
  if (!quiet) {
    console.out << path << ": "
                << (failed == 0 ? "the launcher finds its payload; all entries ok"
                                : std::to_string(failed) + " failures")
                << "\n";
  }
  return failed == 0 ? kExitOk : kExitDataError;
}

}  // namespace kq
