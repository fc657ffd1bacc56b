// Checks a setup file the way the launcher and the installer engine read it.
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "archive/EntryNames.h"
#include "archive/ShownText.h"
#include "codecs/lzma2/Lzma2ChainDecoder.h"
#include "installer/product/FileDigests.h"
#include "runtime/MemoryStream.h"
#include "runtime/RegionStream.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/hostfiles/SystemFile.h"
#include "tools/kqpack/Commands.h"
#include "tools/peimage/PeHeaders.h"
#include "tools/setupbuilder/SetupImage.h"

namespace kq {
namespace {

// How many leading bytes of the setup file are read to parse the launcher's PE headers; a smaller
// file is read whole.
constexpr int32_t kHeadBytes = 65536;

// Checks the bytes after block 2: none, or the certificate table a code
// signer appends (after at most 7 zero bytes that align it to 8).
void CheckTail(TStream& file, int64_t end, int64_t size, const std::optional<PeHeaders>& pe) {
  // A file that ends exactly where block 2 ends has no tail to explain.
  if (end == size) return;
  const int64_t tail = size - end;
  const PeDirectory certificate = pe ? pe->Directory(kCertificateDirectory) : PeDirectory{};
  // The certificate directory holds a file offset. The table must start 0 to 7 bytes after block 2
  // and run exactly to the file's end. Example: end 1000, rva 1005, size 2005 with certificate
  // size 1000 gives 5 padding bytes to check.
  if (certificate.size != 0 && certificate.rva >= end && certificate.rva - end < 8 &&
      int64_t{certificate.rva} + certificate.size == size) {
    std::vector<uint8_t> padding(static_cast<size_t>(certificate.rva - end));
    file.SetPosition(end);
    file.ReadBuffer(padding.data(), static_cast<int32_t>(padding.size()));
    // Only all-zero padding is accepted; any other byte falls through to the exception below.
    if (std::all_of(padding.begin(), padding.end(), [](uint8_t b) { return b == 0; })) return;
  }
  throw Exception(std::to_string(tail) +
                  " bytes follow block 2 that are neither payload nor a signature");
}

// Block 1's list of block 2's files; nothing when it has none. Raises when
// the list is damaged.
std::optional<std::vector<FileDigest>> ReadFileList(TKQInstCompress& component, TStream& block1,
                                                    const ArchiveListing& listing) {
  // The first entry whose name matches the digest list's name is used; later matches are ignored.
  for (const ListedEntry& entry : listing.entries) {
    if (!NamesMatch(entry.name, kFileDigestsEntryName)) continue;
    TMemoryStream text;
    // The entry is expanded whole into memory before it is parsed as text.
    ExpandListedEntry(component, block1, listing, entry, text);
    return ParseFileDigests(
        {reinterpret_cast<const char*>(text.Bytes().data()), text.Bytes().size()});
  }
  return std::nullopt;
}

}  // namespace

// The steps run in a fixed order: the stub against its slot, then block 1, then block 2, then
// block 1's list against block 2's contents, then the file's tail. Faults in the overall structure
// raise at once. Per-entry faults are counted instead, so one run reports all of them. The result
// is kExitOk only when none were counted.
int VerifyCommand(const Args& args, Console& console) {
  const ParsedArgs parsed(args, {kHelpOption, kQuietOption, kKeyOption, kCodePageOption});
  const CodePage page = CodePageOption(parsed);
  if (parsed.Positional().size() != 1) throw EUsage("give exactly one setup file");
  const std::string& path = parsed.Positional()[0];
  const bool quiet = parsed.Has("-q");
  TKQInstCompress component;
  // Set before any block is listed or expanded, so every read below uses it.
  if (auto key = parsed.Value("--key")) component.Key = ParseKey(*key);

  SystemFile file(path);
  const int64_t size = file.Size();
  const SetupBlocks blocks = ReadSetupBlocks(file);
  const MarkerSearch& search = blocks.search;
  if (!blocks.HasPayload()) throw Exception(path + ": no payload: " + DescribeMarkerSearch(search));
  // The slot's announced offset is where the stub ends and block 1 begins.
  const int64_t stubSize = search.Offset();
  // The marker and its slot must both end inside the stub they describe. Example: marker at 900 in
  // a stub of 920 fails when the marker and slot lengths add up to more than 20.
  if (search.markerAt + kMarkerLength + kSlotLength > stubSize) {
    throw Exception(path + ": the marker lies outside the stub that its slot announces");
  }
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size, kHeadBytes)));
  file.SetPosition(0);
  file.ReadBuffer(head.data(), static_cast<int32_t>(head.size()));
  // When the head holds no PE headers, pe is empty: the sections check below is skipped, and
  // CheckTail sees no certificate table.
  const std::optional<PeHeaders> pe = ParsePeHeaders(head);
  // A stub that ends before the launcher's last raw section data would cut the launcher's own
  // image.
  if (pe && static_cast<int64_t>(pe->SectionsEnd()) > stubSize) {
    throw Exception(path + ": the slot says the stub ends at " + std::to_string(stubSize) +
                    ", inside the launcher image's sections (which end at " +
                    std::to_string(pe->SectionsEnd()) + ")");
  }
  if (!quiet) console.out << "stub: " << stubSize << " bytes, slot matches\n";

  // Counts failures that do not stop the check; fail reports one and counts it.
  int failed = 0;
  const auto fail = [&](const std::string& message) {
    console.err << "kqpack: " << path << ": " << message << "\n";
    ++failed;
  };
  std::optional<std::vector<FileDigest>> listedFiles;
  std::map<std::string, std::pair<int64_t, Sha256Digest>> payloadFiles;
  // Raises on a block that does not fit the file or is not an archive. It counts a missing engine
  // entry in block 1, reads block 1's file list, and for block 2 records each entry's expanded
  // size and digest by payload path.
  const auto checkBlock = [&](int number, const PayloadBlock& block) {
    const std::string what = path + ": block " + std::to_string(number);
    if (block.fit != BlockFit::kFits) throw Exception(what + ": " + DescribeBlockFit(block, size));
    RegionStream region(file, block.DataStart(), block.length);
    // Attached before listing and testing, and kept alive until this block's checks end.
    Lzma2ChainDecoder chain;  // the LZMA2 entries of block 2, in archive order
    chain.Attach(component);
    const ArchiveListing listing = ListArchive(component, region);
    // Fewer bytes than an archive header means the block cannot be an archive at all.
    if (listing.size < ArchiveHeader::kSize) throw Exception(what + ": not an archive");
    if (number == 1 && std::none_of(listing.entries.begin(), listing.entries.end(),
                                    [](auto& e) { return NamesMatch(e.name, kEngineEntryName); })) {
      console.err << "kqpack: " << what << ": no entry " << kEngineEntryName << "\n";
      ++failed;
    }
    if (!quiet) console.out << "block " << number << ": " << block.length << " bytes\n";
    if (number == 1) {
      // Only block 1 sets listedFiles; it is compared with block 2's entries after both blocks are
      // checked.
      listedFiles = ReadFileList(component, region, listing);
      if (!listedFiles) fail(std::string("block 1: no list of block 2's files (") +
                             kFileDigestsEntryName + ")");
    }
    // Block 2 goes into the install folder beside the uninstaller's files.
    failed += TestArchiveEntries(
        component, region, listing, what, quiet, page, console,
        number == 2 ? std::span(kReservedPayloadNames) : std::span<const char* const>(),
        [&](const ListedEntry& entry, const Sha256Digest& digest) {
          // If two entries map to the same payload path, the later one overwrites the earlier in
          // the map.
          if (number == 2)
            payloadFiles[PayloadPath(entry.name)] = {entry.record.ExpandedSize, digest};
        });
  };
  checkBlock(1, blocks.first);
  checkBlock(2, *blocks.second);
  // The engine holds every file it installs to block 1's list.
  if (listedFiles) {
    for (const FileDigest& listed : *listedFiles) {
      // Matched paths are erased so that only unlisted files remain afterwards. Example: a list of
      // a and b against a payload of a and c fails b here and c in the loop below.
      const auto found = payloadFiles.find(listed.path);
      if (found == payloadFiles.end()) {
        fail("block 1 lists " + ShownText(listed.path) + ", which block 2 does not hold whole");
      } else {
        // Both the expanded size and the SHA-256 digest must equal the list's.
        if (found->second != std::pair(listed.size, listed.sha256))
          fail("block 2: " + ShownText(listed.path) + " differs from block 1's list");
        payloadFiles.erase(found);
      }
    }
    for (const auto& [unlisted, facts] : payloadFiles)
      fail("block 2: " + ShownText(unlisted) + " is missing from block 1's list");
  }
  // CheckTail's exception is caught so the tail counts as one failure and the summary below still
  // prints.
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
  // Any counted failure makes this a data error rather than a usage error.
  return failed == 0 ? kExitOk : kExitDataError;
}

}  // namespace kq
