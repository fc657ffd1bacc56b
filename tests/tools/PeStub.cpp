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
//   0x040  "PE\0\0", COFF header (i386 by default, one section, executable image)
//   0x058  optional header PE32 (224 bytes) or PE32+ (240 bytes), 16 data directories
//   0x138  section header ".rdata" (0x148 after a PE32+ header)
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
  const uint32_t optionalSize = options.pe32Plus ? 0xF0 : 0xE0;
  Put16(b, coff + 0, options.machine);
  Put16(b, coff + 2, 1);                                 // NumberOfSections
  Put16(b, coff + 16, optionalSize);                     // SizeOfOptionalHeader
  Put16(b, coff + 18, options.pe32Plus ? 0x22 : 0x102);  // executable, 32-bit or large
  const size_t opt = coff + 20;
  Put16(b, opt + 0, options.pe32Plus ? 0x20B : 0x10B);  // PE32 or PE32+
  Put32(b, opt + 4, kFileAlign);                        // SizeOfCode
  Put32(b, opt + 16, kSectionAlign);                    // AddressOfEntryPoint
  Put32(b, opt + 20, kSectionAlign);                    // BaseOfCode
  if (options.pe32Plus) {
    Put32(b, opt + 28, 0x1);  // ImageBase 0x140000000 (its upper half)
  } else {
    Put32(b, opt + 24, kSectionAlign);  // BaseOfData
    Put32(b, opt + 28, 0x400000);       // ImageBase
  }
  Put32(b, opt + 32, kSectionAlign);      // SectionAlignment
  Put32(b, opt + 36, kFileAlign);         // FileAlignment
  Put16(b, opt + 40, 4);                  // MajorOperatingSystemVersion
  Put16(b, opt + 48, 4);                  // MajorSubsystemVersion
  Put32(b, opt + 56, 2 * kSectionAlign);  // SizeOfImage
  Put32(b, opt + 60, kFileAlign);         // SizeOfHeaders
  Put16(b, opt + 68, options.subsystem);  // Subsystem
  Put32(b, opt + 72, 0x100000);           // stack reserve
  const size_t directories = opt + (options.pe32Plus ? 112 : 96);
  Put32(b, directories - 4, 16);  // NumberOfRvaAndSizes
  if (options.certificateSize != 0) {
    Put32(b, directories + 4 * 8, 0x400);  // certificate table: file offset and size
    Put32(b, directories + 4 * 8 + 4, options.certificateSize);
  }
  const size_t section = opt + optionalSize;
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
