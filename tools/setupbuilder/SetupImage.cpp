#include "tools/setupbuilder/SetupImage.h"

#include <algorithm>
#include <array>

#include "runtime/LittleEndian.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriteError.h"

namespace kq {
namespace {

uint32_t Load16(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8;
}
uint32_t Load32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(detail::LoadLE32(&b[at]));
}

// True when `length` bytes from `at` lie inside `size` bytes, without overflow.
bool Fits(size_t size, uint64_t at, uint64_t length) {
  return at <= size && length <= size - at;
}

std::vector<size_t> FindAll(std::span<const uint8_t> bytes, const std::string& text) {
  std::vector<size_t> found;
  auto it = bytes.begin();
  while ((it = std::search(it, bytes.end(), text.begin(), text.end())) != bytes.end()) {
    found.push_back(static_cast<size_t>(it - bytes.begin()));
    ++it;
  }
  return found;
}

}  // namespace

PeLayout ParsePeLayout(std::span<const uint8_t> head) {
  PeLayout pe;
  const size_t size = head.size();
  if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return pe;
  const uint32_t nt = Load32(head, 0x3C);
  if (!Fits(size, nt, 24) || Load32(head, nt) != 0x00004550) return pe;  // "PE\0\0"
  const size_t coff = nt + 4;
  const uint32_t sectionCount = Load16(head, coff + 2);
  const uint32_t optionalSize = Load16(head, coff + 16);
  const size_t optional = coff + 20;
  if (optionalSize < 2 || !Fits(size, optional, optionalSize)) return pe;
  pe.machine = static_cast<uint16_t>(Load16(head, coff));
  pe.magic = static_cast<uint16_t>(Load16(head, optional));
  if (optionalSize >= 70) pe.subsystem = static_cast<uint16_t>(Load16(head, optional + 68));
  size_t directories;
  switch (pe.magic) {
    case 0x10B:
      directories = optional + 96;
      break;  // PE32
    case 0x20B:
      directories = optional + 112;
      break;  // PE32+
    default:
      return pe;
  }
  const size_t optionalEnd = optional + optionalSize;
  if (directories > optionalEnd) return pe;
  const uint32_t directoryCount = Load32(head, directories - 4);
  constexpr uint32_t kSecurityDirectory = 4;
  if (directoryCount > kSecurityDirectory &&
      directories + 8 * (kSecurityDirectory + 1) <= optionalEnd) {
    pe.certificateOffset = Load32(head, directories + 8 * kSecurityDirectory);
    pe.certificateSize = Load32(head, directories + 8 * kSecurityDirectory + 4);
  }
  if (!Fits(size, optionalEnd, 40ull * sectionCount)) return pe;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t header = optionalEnd + 40 * size_t{i};
    const uint64_t rawSize = Load32(head, header + 16);
    const uint64_t rawAt = Load32(head, header + 20);
    if (rawSize != 0) pe.sectionsEnd = std::max(pe.sectionsEnd, rawAt + rawSize);
  }
  pe.headerEnd = optionalEnd + 40 * size_t{sectionCount};
  pe.valid = true;
  return pe;
}

void CheckLauncherImage(std::span<const uint8_t> stub, bool allowX64) {
  const PeLayout pe = ParsePeLayout(stub);
  if (!pe.valid) throw EArchiveWriteError("not a Windows program (no PE image headers)");
  const bool i386 = pe.machine == kMachineI386 && pe.magic == kMagicPe32;
  const bool x64 = pe.machine == kMachineX64 && pe.magic == kMagicPe32Plus;
  if (!i386 && !(x64 && allowX64)) {
    throw EArchiveWriteError(
        std::string("a ") + (x64 ? "64-bit (x86-64)" : "foreign") +
        " Windows program; the launcher stub is the 32-bit one (x86-64 builds for tests under "
        "64-bit Wine need --x64-stub)");
  }
  if (pe.subsystem != kSubsystemWindowsGui) {
    throw EArchiveWriteError("not a Windows GUI program (subsystem " +
                             std::to_string(pe.subsystem) + "); the launcher stub is one");
  }
}

size_t CheckStub(std::span<const uint8_t> stub) {
  const std::string marker = SetupMarker();
  const std::vector<size_t> found = FindAll(stub, marker);
  if (found.empty()) {
    throw EArchiveWriteError("the stub holds no marker \"" + marker +
                             "\"; it is not a setup launcher");
  }
  if (found.size() > 1) {
    throw EArchiveWriteError("the marker \"" + marker + "\" appears " +
                             std::to_string(found.size()) +
                             " times in the stub; the launcher would find the wrong one");
  }
  const size_t slot = found.front() + kMarkerLength;
  if (slot + kSlotLength > stub.size() || stub[slot] != kSlotPlaceholder) {
    throw EArchiveWriteError("the slot behind the marker \"" + marker +
                             "\" does not hold the \"X\" placeholder; the stub has been built "
                             "into a setup file already");
  }
  if (stub.size() > static_cast<size_t>(kLargestSetupSize)) {
    throw EArchiveWriteError("the stub is larger than 2 GiB - 1 bytes");
  }
  const PeLayout pe = ParsePeLayout(stub);
  if (pe.valid && pe.certificateSize != 0) {
    throw EArchiveWriteError(
        "the stub is already signed; appending the payload would break its signature, so "
        "build from the unsigned stub and sign the finished setup file");
  }
  return slot;
}

void WriteStub(TStream& out, std::span<const uint8_t> stub) {
  const size_t slot = CheckStub(stub);
  std::vector<uint8_t> image(stub.begin(), stub.end());
  detail::StoreLE32(&image[slot], static_cast<uint32_t>(image.size()));
  out.WriteBuffer(image.data(), static_cast<int32_t>(image.size()));
}

BlockFrame::BlockFrame(TStream& out) : out_(out), lengthAt_(out.Position()) {
  const uint8_t zero[kBlockLengthSize] = {};
  out_.WriteBuffer(zero, kBlockLengthSize);
}

int32_t BlockFrame::Close() {
  const int64_t end = out_.Position();
  const int64_t length = end - lengthAt_ - kBlockLengthSize;
  if (length > kLargestSetupSize) {
    throw EArchiveWriteError("a payload block is larger than 2 GiB - 1 bytes");
  }
  uint8_t bytes[kBlockLengthSize];
  detail::StoreLE32(bytes, static_cast<uint32_t>(length));
  out_.SetPosition(lengthAt_);
  out_.WriteBuffer(bytes, kBlockLengthSize);
  out_.SetPosition(end);
  return static_cast<int32_t>(length);
}

std::vector<uint8_t> BuildSetupImage(std::span<const uint8_t> stub, std::span<const uint8_t> block1,
                                     std::span<const uint8_t> block2) {
  TMemoryStream out;
  WriteStub(out, stub);
  for (std::span<const uint8_t> block : {block1, block2}) {
    BlockFrame frame(out);
    out.WriteBuffer(block.data(), static_cast<int32_t>(block.size()));
    frame.Close();
  }
  return std::move(out.Bytes());
}

std::string DescribeMarkerSearch(const MarkerSearch& search) {
  const std::string value = std::to_string(search.slotValue);
  switch (search.verdict) {
    case MarkerVerdict::kPayload:
      return "the slot announces a payload at " + value;
    case MarkerVerdict::kNegativeSlot:
      return "the slot value " + value + " is negative";
    case MarkerVerdict::kPastTheEnd:
      return "the slot value " + value + " is not below the file size " +
             std::to_string(search.fileSize) + ": the payload is missing or cut off";
    case MarkerVerdict::kPlaceholder:
      return "the slot still holds the \"X\" placeholder: no payload was appended";
    case MarkerVerdict::kSlotCutOff:
      return "the marker's slot is cut off by the end of the file";
    case MarkerVerdict::kNoMarker:
      break;
  }
  return "no marker with a usable slot: the file is not a setup file";
}

}  // namespace kq
