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

// Stubs that the build step must refuse, each with a piece of the reason it
// gives.
struct FaultyStub {
  const char* what;
  PeStubOptions options;
  const char* message;
};
inline std::vector<FaultyStub> FaultyStubs() {
  return {
      {"no marker", {"NOT_HERE" + std::string("XXXX")}, "holds no marker"},
      {"marker twice", {std::string("KQI_SIZE") + "XXXX", 1}, "appears 2 times"},
      {"slot filled", {std::string("KQI_SIZE") + "7777"}, "\"X\" placeholder"},
      {"slot holding a stub size",
       {std::string("KQI_SIZE") + std::string("\x00\x04\x00\x00", 4)},
       "\"X\" placeholder"},
      {"already signed", {std::string("KQI_SIZE") + "XXXX", 0, 0x500}, "already signed"},
  };
}

}  // namespace kq::test
