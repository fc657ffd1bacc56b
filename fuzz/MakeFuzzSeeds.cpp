// Writes seed inputs for every fuzz harness from well-formed archives, raw
// encoded streams and setup layouts made by the project's own encoders.
// Usage: make_fuzz_seeds CORPUS_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "layout/SetupLayout.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void PutLE32(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

std::vector<std::pair<std::string, Bytes>> Contents() {
  const std::string text =
      "The launcher copies block 1 to a temporary archive and starts the engine.\r\n"
      "The launcher copies block 1 to a temporary archive and starts the engine!\r\n";
  Bytes binary(3000);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
  Bytes markers(200, 0x94);
  markers[100] = 0;
  return {{"empty", {}},
          {"one", {'a'}},
          {"text", Bytes(text.begin(), text.end())},
          {"run", Bytes(700, 'A')},
          {"binary", binary},
          {"markers", markers}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::pair<const char*, uint8_t> decoders[] = {
      {"fuzz_rle", kq::kMethodRle}, {"fuzz_lzh1", kq::kMethodLzh1}, {"fuzz_lh5", kq::kMethodLh5}};
  for (const auto& [name, content] : Contents()) {
    // Raw streams for each decoder: flags 0, the true expanded size, the data.
    for (const auto& [harness, method] : decoders) {
      const Bytes encoded = kq::EncodeContent(method, content);
      Bytes seed(5 + encoded.size());
      for (int i = 0; i < 4; ++i) seed[1 + i] = static_cast<uint8_t>(content.size() >> (8 * i));
      std::copy(encoded.begin(), encoded.end(), seed.begin() + 5);
      Save(root / harness, name, seed);
    }
    // Archives of every method, plain, locked and scrambled.
    for (uint8_t method : {kq::kMethodStored, kq::kMethodRle, kq::kMethodLzh1, kq::kMethodLh5}) {
      for (int lock = 0; lock < 3; ++lock) {
        kq::WriterOptions options;
        options.method = method;
        options.key = lock ? 0x5A5A1234 : 0;
        options.scramble = lock == 2;
        const Bytes archive = kq::WriteArchive(
            {{"A", content.empty() ? Bytes{'x'} : content}, {"b\\c", {'y', 'z'}}}, options);
        // Flags: bit 0 sets a key in the harness, which differs from the one
        // used here, so locked seeds also reach the key-mismatch paths.
        Bytes seed(3 + archive.size());
        seed[0] = lock ? 1 : 0;
        seed[1] = 1;
        seed[2] = 'A';
        std::copy(archive.begin(), archive.end(), seed.begin() + 3);
        Save(root / "fuzz_archive_walk",
             name + "-m" + std::to_string(method) + "-l" + std::to_string(lock), seed);
      }
    }
  }
  // LZMA2 chains: several entries, one of them an x86 program's headers
  // followed by calls, so the filter's path is reached too.
  {
    Bytes program(512, 0);
    program[0] = 'M';
    program[1] = 'Z';
    program[0x3C] = 0x40;
    const uint8_t pe[] = {'P', 'E', 0, 0, 0x4C, 0x01, 0, 0};
    std::copy(std::begin(pe), std::end(pe), program.begin() + 0x40);
    program[0x54] = 0xE0;  // optional header size
    program[0x58] = 0x0B;  // PE32
    program[0x59] = 0x01;
    for (int i = 0; i < 200; ++i) {
      const uint8_t call[] = {0xE8, static_cast<uint8_t>(i), 0x10, 0, 0, 0x90};
      program.insert(program.end(), std::begin(call), std::end(call));
    }
    kq::WriterOptions options;
    options.method = kq::kMethodCustom;
    options.lzma2Dictionary = 1 << 16;
    const Bytes archive = kq::WriteArchive({{"a.txt", Bytes(300, 'a')},
                                            {"b.exe", program},
                                            {"e", {}},
                                            {"c.txt", Bytes(300, 'a')}},
                                           options);
    for (const uint8_t flags : {uint8_t{0}, uint8_t{8}}) {
      Bytes seed{flags};
      seed.insert(seed.end(), archive.begin(), archive.end());
      Save(root / "fuzz_lzma2_chain", "chain-" + std::to_string(flags), seed);
    }
  }
  // Setup layouts: a small image with the marker constant, then two blocks.
  for (int32_t stubSize : {64, kq::kSearchChunkSize + 40}) {
    Bytes file(static_cast<size_t>(stubSize), 'M');
    const size_t markerAt = static_cast<size_t>(stubSize) - 20;
    const std::string marker = kq::SetupMarker();
    std::copy(marker.begin(), marker.end(), file.begin() + static_cast<long>(markerAt));
    for (int i = 0; i < kq::kSlotLength; ++i)
      file[markerAt + marker.size() + i] = static_cast<uint8_t>(stubSize >> (8 * i));
    const Bytes block = kq::WriteArchive({{kq::kEngineEntryName, Bytes(50, 'e')}}, {});
    for (int b = 0; b < 2; ++b) {
      PutLE32(file, static_cast<int32_t>(block.size()));
      file.insert(file.end(), block.begin(), block.end());
    }
    Save(root / "fuzz_payload_search", "setup-" + std::to_string(stubSize), file);
  }
  return 0;
}
