// A minimal, well-formed 32-bit Windows image to stand in for the launcher
// stub: headers and one data section that holds the marker constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq::test {

struct PeStubOptions {
  // The 12 bytes of the marker constant: the marker and its slot.
  std::string markerConstant = std::string("KQI_SIZE") + "XXXX";
  // Further copies of the marker text, to make a faulty stub.
  int extraMarkers = 0;
  // A nonzero size puts a certificate table entry into the headers, as a
  // signed image has.
  uint32_t certificateSize = 0;
  // The machine, the optional header's kind and the subsystem: a 32-bit
  // GUI program by default.
  uint16_t machine = 0x14C;
  bool pe32Plus = false;
  uint16_t subsystem = 2;
};

std::vector<uint8_t> MakePeStub(const PeStubOptions& options = {});
// The same image without the marker, to stand in for the installer engine.
std::vector<uint8_t> MakePeProgram();

}  // namespace kq::test
