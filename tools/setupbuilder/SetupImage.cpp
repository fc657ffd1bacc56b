#include "tools/setupbuilder/SetupImage.h"

#include <algorithm>
#include <optional>

#include "runtime/LittleEndian.h"
#include "runtime/MemoryStream.h"
#include "tools/peimage/PeHeaders.h"

namespace kq {
namespace {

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

void CheckLauncherImage(std::span<const uint8_t> stub, bool allowX64) {
  const std::optional<PeHeaders> pe = ParsePeHeaders(stub);
  if (!pe) throw ESetupImageError("not a Windows program (no PE image headers)");
  const bool i386 = pe->machine == kMachineI386 && pe->magic == kMagicPe32;
  const bool x64 = pe->machine == kMachineX64 && pe->magic == kMagicPe32Plus;
  if (!i386 && !(x64 && allowX64)) {
    throw ESetupImageError(
        std::string("a ") + (x64 ? "64-bit (x86-64)" : "foreign") +
        " Windows program; the launcher stub is the 32-bit one (x86-64 builds for tests under "
        "64-bit Wine need --x64-stub)");
  }
  if (pe->subsystem != kSubsystemWindowsGui) {
    throw ESetupImageError("not a Windows GUI program (subsystem " + std::to_string(pe->subsystem) +
                           "); the launcher stub is one");
  }
}

size_t CheckStub(std::span<const uint8_t> stub) {
  const std::string marker = SetupMarker();
  const std::vector<size_t> found = FindAll(stub, marker);
  if (found.empty()) {
    throw ESetupImageError("the stub holds no marker \"" + marker +
                           "\"; it is not a setup launcher");
  }
  if (found.size() > 1) {
    throw ESetupImageError("the marker \"" + marker + "\" appears " + std::to_string(found.size()) +
                           " times in the stub; the launcher would find the wrong one");
  }
  const size_t slot = found.front() + kMarkerLength;
  if (slot + kSlotLength > stub.size() || stub[slot] != kSlotPlaceholder) {
    throw ESetupImageError("the slot behind the marker \"" + marker +
                           "\" does not hold the \"X\" placeholder; the stub has been built "
                           "into a setup file already");
  }
  if (stub.size() > static_cast<size_t>(kLargestSetupSize)) {
    throw ESetupImageError("the stub is larger than 2 GiB - 1 bytes");
  }
  const std::optional<PeHeaders> pe = ParsePeHeaders(stub);
  if (pe && pe->Directory(kCertificateDirectory).size != 0) {
    throw ESetupImageError(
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
    throw ESetupImageError("a payload block is larger than 2 GiB - 1 bytes");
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
