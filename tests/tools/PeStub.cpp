#include "PeStub.h"

#include <cstring>

namespace kq::test {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Layout (file alignment 0x200, section alignment 0x1000):
//   0x000  DOS header ("MZ", e_lfanew = 0x40)
//   0x040  "PE\0\0", COFF header (i386, one section, executable image)
//   0x058  optional header PE32 (224 bytes, 16 data directories)
//   0x138  section header ".rdata"
//   0x200  section data: a "ret" at the entry point, then the marker constant
//   0x400  end of file
std::vector<uint8_t> MakePeStub(const PeStubOptions& options) {
  constexpr uint32_t kFileAlign = 0x200, kSectionAlign = 0x1000;
  std::vector<uint8_t> b(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  std::memcpy(&b[0x40], "PE\0\0", 4);
  const size_t coff = 0x44;
  Put16(b, coff + 0, 0x14C);   // Machine: i386
  Put16(b, coff + 2, 1);       // NumberOfSections
  Put16(b, coff + 16, 0xE0);   // SizeOfOptionalHeader
  Put16(b, coff + 18, 0x102);  // executable, 32-bit machine
  const size_t opt = coff + 20;
  Put16(b, opt + 0, 0x10B);               // PE32
  Put32(b, opt + 4, kFileAlign);          // SizeOfCode
  Put32(b, opt + 16, kSectionAlign);      // AddressOfEntryPoint
  Put32(b, opt + 20, kSectionAlign);      // BaseOfCode
  Put32(b, opt + 24, kSectionAlign);      // BaseOfData
  Put32(b, opt + 28, 0x400000);           // ImageBase
  Put32(b, opt + 32, kSectionAlign);      // SectionAlignment
  Put32(b, opt + 36, kFileAlign);         // FileAlignment
  Put16(b, opt + 40, 4);                  // MajorOperatingSystemVersion
  Put16(b, opt + 48, 4);                  // MajorSubsystemVersion
  Put32(b, opt + 56, 2 * kSectionAlign);  // SizeOfImage
  Put32(b, opt + 60, kFileAlign);         // SizeOfHeaders
  Put16(b, opt + 68, 2);                  // Subsystem: Windows GUI
  Put32(b, opt + 72, 0x100000);           // stack reserve
  Put32(b, opt + 76, 0x1000);             // stack commit
  Put32(b, opt + 80, 0x100000);           // heap reserve
  Put32(b, opt + 84, 0x1000);             // heap commit
  Put32(b, opt + 92, 16);                 // NumberOfRvaAndSizes
  if (options.certificateSize != 0) {
    Put32(b, opt + 96 + 4 * 8, 0x400);  // certificate table: file offset and size
    Put32(b, opt + 96 + 4 * 8 + 4, options.certificateSize);
  }
  const size_t section = opt + 0xE0;
  std::memcpy(&b[section], ".rdata", 6);
  Put32(b, section + 8, kFileAlign);                // VirtualSize
  Put32(b, section + 12, kSectionAlign);            // VirtualAddress
  Put32(b, section + 16, kFileAlign);               // SizeOfRawData
  Put32(b, section + 20, kFileAlign);               // PointerToRawData
  Put32(b, section + 36, 0x60000020 | 0x40000000);  // code, readable, executable
  b[0x200] = 0xC3;                                  // ret
  size_t at = 0x210;
  std::memcpy(&b[at], options.markerConstant.data(), options.markerConstant.size());
  for (int i = 0; i < options.extraMarkers; ++i) {
    at += 0x20;
    std::memcpy(&b[at], "KQI_SIZE", 8);
  }
  return b;
}

std::vector<uint8_t> MakePeProgram() {
  return MakePeStub({"ENGINE_CODE."});
}

}  // namespace kq::test
