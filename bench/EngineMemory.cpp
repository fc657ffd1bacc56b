// How much memory the engine's expansion of block 2 takes: walks a setup
// file's block 2 with the engine's own walk (PayloadWalk: the reader, the
// LZMA2 chain decoder, the careful checks), discards what it expands, and
// prints the growth of the process's peak resident memory over what it held
// before the walk began. Linux only (it reads /proc/self/status).
#include <cstdio>
#include <fstream>
#include <string>

#include "installer/core/PayloadArchive.h"
#include "layout/SetupLayout.h"
#include "runtime/FileStream.h"
#include "runtime/RegionStream.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Takes what the walk expands and keeps nothing.
class Discard : public kq::TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override {
    written_ += count;
    return count;
  }
  int64_t Seek(int64_t, kq::SeekOrigin) override { return written_; }

 private:
  int64_t written_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_memory <setup.exe>\n");
    return 2;
  }
  try {
    kq::TFileStream file(argv[1], kq::FileMode::OpenReadShared);
    const kq::SetupBlocks blocks = kq::ReadSetupBlocks(file);
    if (!blocks.Whole()) {
      std::fprintf(stderr, "%s: not a whole setup file\n", argv[1]);
      return 1;
    }
    kq::RegionStream block2(file, blocks.second->DataStart(), blocks.second->length);
    const long before = StatusKib("VmRSS");
    int64_t entries = 0, expanded = 0;
    kq::PayloadWalk walk(block2);
    while (walk.Next()) {
      Discard sink;
      walk.Expand(sink);
      ++entries;
      expanded += walk.Record().ExpandedSize;
    }
    const long peak = StatusKib("VmHWM");
    std::printf("block 2: %d bytes, %lld entries, %lld bytes expanded\n", blocks.second->length,
                static_cast<long long>(entries), static_cast<long long>(expanded));
    std::printf("resident before the walk: %ld KiB; peak: %ld KiB; the walk's peak: %ld KiB\n",
                before, peak, peak - before);
  } catch (const kq::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.Message().c_str());
    return 1;
  }
  return 0;
}
