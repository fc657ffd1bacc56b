#include "tests/launcher/SetupLayout.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "codecs/lh5/Lh5Encode.h"
#include "installer/product/FileDigests.h"
#include "codecs/rle/RleDecode.h"

namespace kq::testing {
namespace {

// Run-length data made of literals only: the marker byte is escaped.
Bytes RleLiterals(const Bytes& content) {
  Bytes out;
  for (uint8_t b : content) {
    out.push_back(b);
    if (b == RleMarker) out.push_back(0);
  }
  return out;
}

}  // namespace

Bytes BuildArchive(const std::vector<EntrySpec>& entries) {
  ArchiveHeader header;
  header.Signature = kArchiveSignature;
  const std::string_view id =
      kMethodIds[entries.empty() ? uint8_t{kMethodStored} : entries[0].Method];
  std::copy(id.begin(), id.end(), header.MethodId.begin());
  header.ArchiveType = kArchiveTypeMulti;
  for (const EntrySpec& e : entries) header.TotalSize += static_cast<int32_t>(e.Content.size());

  const auto headerBytes = header.Serialize();
  Bytes out(headerBytes.begin(), headerBytes.end());
  for (const EntrySpec& e : entries) {
    Bytes data;
    switch (e.Method) {
      case kMethodStored:
        data = e.Content;
        break;
      case kMethodRle:
        data = RleLiterals(e.Content);
        break;
      case kMethodLh5:
        data = Lh5Encode(e.Content);
        break;
      default:
        throw std::invalid_argument("only stored, run-length and LZH5 entries are written");
    }
    EntryHeader record;
    record.NameLength = static_cast<int16_t>(e.Name.size());
    record.Attributes = 0x20;
    record.ExpandedSize = static_cast<int32_t>(e.Content.size());
    record.CompressedSize = static_cast<int32_t>(data.size());
    record.Method = e.Method;
    record.Checksum = e.Checksum.value_or(static_cast<int32_t>(ByteSum(e.Content)));
    const auto recordBytes = record.Serialize();
    out.insert(out.end(), recordBytes.begin(), recordBytes.end());
    out.insert(out.end(), e.Name.begin(), e.Name.end());
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

Bytes WithSlot(std::span<const uint8_t> image, int32_t value) {
  static constexpr std::string_view kMarker = "KQI_SIZE";
  Bytes out(image.begin(), image.end());
  const auto at = std::search(out.begin(), out.end(), kMarker.begin(), kMarker.end());
  if (out.end() - at < static_cast<std::ptrdiff_t>(kMarker.size() + 4))
    throw std::runtime_error("the launcher image holds no marker slot");
  detail::StoreLE32(&*(at + static_cast<std::ptrdiff_t>(kMarker.size())),
                    static_cast<uint32_t>(value));
  return out;
}

Bytes LengthPrefixed(std::span<const uint8_t> block) {
  Bytes out(4 + block.size());
  detail::StoreLE32(out.data(), static_cast<uint32_t>(block.size()));
  std::copy(block.begin(), block.end(), out.begin() + 4);
  return out;
}

Bytes BuildSetupFile(std::span<const uint8_t> image, std::span<const uint8_t> block1,
                     std::span<const uint8_t> block2) {
  return Concat({WithSlot(image, static_cast<int32_t>(image.size())), LengthPrefixed(block1),
                 LengthPrefixed(block2)});
}

Bytes Concat(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes out;
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

EntrySpec FileListEntry(const std::vector<EntrySpec>& payload) {
  std::vector<FileDigest> files;
  for (const EntrySpec& entry : payload) {
    // A name that breaks the line cannot be listed; the engine refuses it
    // for its name before it looks for it in the list.
    if (entry.Name.find_first_of("\r\n") != std::string::npos) continue;
    Sha256 hash;
    hash.Add(entry.Content);
    files.push_back({hash.Finish(), std::ssize(entry.Content), PayloadPath(entry.Name)});
  }
  return {kFileDigestsEntryName, ToBytes(FormatFileDigests(files)), kMethodStored, {}};
}

}  // namespace kq::testing
