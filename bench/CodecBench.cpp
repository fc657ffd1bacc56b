// Codec benchmark: builds a corpus of real 32-bit Windows DLLs and text, and
// measures our decoders (through the archive reader) and encoders against
// independent tools on the same data, in one run. Prints one table.
//
// Usage: codec_bench [work-folder] [corpus-megabytes] [--corpus-only]
// (--corpus-only writes the corpus to work-folder/corpus.bin and stops.)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/InstCompress.h"
#include "archive/MethodDecoders.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "tests/common/MemoryCodecPort.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/LhaFile.h"
#include "tools/archivewriter/MethodEncoders.h"

namespace kq::bench {
namespace {

namespace fs = std::filesystem;
using test::HaveTool;
using test::ReadFileBytes;
using test::ShellQuote;
using test::WriteFileBytes;

// Wall-clock and processor time of an operation, each the best of the runs.
// Processor time counts this process and the tools it ran, so it is fair to
// single-threaded and multi-threaded tools alike and barely moves when other
// work shares the machine.
struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
};

// One line of the table. `outBytes` is what the operation produced (expanded
// bytes for a decoder, compressed bytes for an encoder).
struct Row {
  std::string codec;
  std::string operation;
  std::string tool;
  size_t inBytes = 0;
  size_t outBytes = 0;
  Timing time;
  bool ok = true;
};

double ProcessorSeconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
         seconds(children.ru_stime);
}

Timing Measure(const std::function<void()>& run, int repeats) {
  Timing best;
  for (int i = 0; i < repeats; ++i) {
    const double cpuStart = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    best.wall = std::min(best.wall, wall.count());
    best.cpu = std::min(best.cpu, ProcessorSeconds() - cpuStart);
  }
  return best;
}

// Runs a shell command with its output discarded; false if it failed.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A stream that takes every write and keeps nothing.
class NullStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override {
    written += count;
    return count;
  }
  int64_t Seek(int64_t, SeekOrigin) override { return written; }
  int64_t written = 0;
};

// An archive of the reader's own format holding one compressed entry.
void WriteReaderArchive(const fs::path& path, uint8_t method, const std::vector<uint8_t>& data,
                        const std::vector<uint8_t>& original) {
  ArchiveHeader header;
  header.Signature = kArchiveSignature;
  for (int i = 0; i < 3; ++i) header.MethodId[i] = kMethodIds[method][i];
  header.TotalSize = static_cast<int32_t>(original.size());
  header.ArchiveType = kArchiveTypeMulti;
  EntryHeader record;
  const std::string name = "corpus.bin";
  record.NameLength = static_cast<int16_t>(name.size());
  record.Attributes = 0x20;
  record.ExpandedSize = static_cast<int32_t>(original.size());
  record.CompressedSize = static_cast<int32_t>(data.size());
  record.Method = method;
  record.Checksum = static_cast<int32_t>(ByteSum(original));
  std::vector<uint8_t> file;
  for (uint8_t b : header.Serialize()) file.push_back(b);
  for (uint8_t b : record.Serialize()) file.push_back(b);
  for (char c : name) file.push_back(static_cast<uint8_t>(c));
  file.insert(file.end(), data.begin(), data.end());
  WriteFileBytes(path, file);
}

// Expands the one entry of a reader archive; returns the bytes written.
size_t ExpandWithReader(const fs::path& archive) {
  TKQInstCompress reader;
  NullStream out;
  reader.ExpandFile(archive.string(), out, "corpus.bin");
  return static_cast<size_t>(out.written);
}

// Our decoder of `method` on `data`, through the whole reader; the row fails
// unless the reader gives back as many bytes as `original` and the decoder
// alone gives back `original` byte for byte.
Row ReaderRow(const fs::path& work, uint8_t method, const std::vector<uint8_t>& data,
              const std::vector<uint8_t>& original, int repeats) {
  const fs::path archive = work / "reader.spi";
  WriteReaderArchive(archive, method, data, original);
  size_t produced = 0;
  const Timing time = Measure([&] { produced = ExpandWithReader(archive); }, repeats);
  MemoryCodecPort port(data);
  DecoderFor<MemoryCodecPort>(method)(port, static_cast<int32_t>(original.size()));
  const bool ok = produced == original.size() && port.Output() == original;
  return {
      std::string(kMethods[method].name), "decode", "kq reader", data.size(), produced, time, ok};
}

// A peer's decoder: `command` expands an LHA archive of `data` to its output.
Row ToolDecodeRow(const std::string& codec, const std::string& tool, const std::string& command,
                  size_t dataSize, size_t originalSize, int repeats) {
  bool ok = true;
  const Timing time = Measure([&] { ok = Shell(command); }, repeats);
  return {codec, "decode", tool, dataSize, originalSize, time, ok};
}

// About `megabytes` of 32-bit Windows DLLs, then every licence text.
std::vector<uint8_t> BuildCorpus(size_t megabytes) {
  std::vector<fs::path> dlls;
  for (const char* dir :
       {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".dll" && e.is_regular_file()) dlls.push_back(e.path());
    break;
  }
  std::sort(dlls.begin(), dlls.end());
  std::vector<fs::path> texts;
  if (fs::is_directory("/usr/share/common-licenses")) {
    for (const auto& e : fs::directory_iterator("/usr/share/common-licenses"))
      if (e.is_regular_file()) texts.push_back(e.path());
  }
  std::sort(texts.begin(), texts.end());
  std::vector<uint8_t> corpus;
  for (const auto& t : texts) {
    const auto b = ReadFileBytes(t);
    corpus.insert(corpus.end(), b.begin(), b.end());
  }
  // Spread the picks over the whole folder, so the mix is not one family of DLLs.
  const size_t target = megabytes << 20;
  const size_t step = std::max<size_t>(1, dlls.size() / 64);
  for (size_t start = 0; start < step && corpus.size() < target; ++start) {
    for (size_t i = start; i < dlls.size() && corpus.size() < target; i += step) {
      const auto b = ReadFileBytes(dlls[i]);
      if (b.size() > target / 8) continue;  // no single DLL dominates
      corpus.insert(corpus.end(), b.begin(), b.end());
    }
  }
  return corpus;
}

// ---- LZH5 ------------------------------------------------------------------

void BenchLh5(const fs::path& work, const std::vector<uint8_t>& corpus, std::vector<Row>& rows) {
  const std::string codec(kMethods[kMethodLh5].name);
  const fs::path input = work / "corpus.bin";
  WriteFileBytes(input, corpus);

  // Encoding: our encoder against `lha ao5` on the same input.
  std::vector<uint8_t> ours;
  const Timing encode = Measure([&] { ours = EncodeContent(kMethodLh5, corpus); }, 1);
  rows.push_back({codec, "encode", "kq encoder", corpus.size(), ours.size(), encode});

  std::vector<uint8_t> lhaData;
  if (HaveTool(test::kLhaArchiver)) {
    const fs::path lzh = work / "lha.lzh";
    bool ok = true;
    const Timing t = Measure(
        [&] {
          fs::remove(lzh);
          ok = Shell("cd " + ShellQuote(work) + " && " + test::kLhaArchiver +
                     " aoq5 lha.lzh corpus.bin");
        },
        1);
    const auto entries = test::ReadLhaArchive(ReadFileBytes(lzh));
    ok = ok && entries.size() == 1 && entries[0].method == "-lh5-";
    if (ok) lhaData = entries[0].data;
    rows.push_back({codec, "encode", "lha ao5", corpus.size(), lhaData.size(), t, ok});
  }

  // Decoding, on lha's data when there is some (the same bytes for every
  // decoder), else on ours.
  const std::vector<uint8_t>& data = lhaData.empty() ? ours : lhaData;
  rows.push_back(ReaderRow(work, kMethodLh5, data, corpus, 7));
  const fs::path lzh = work / "data.lzh";
  WriteFileBytes(lzh, test::MakeLhaArchive("-lh5-", "corpus.bin", corpus, data));
  if (HaveTool("7z")) {
    rows.push_back(ToolDecodeRow(codec, "7z x -so", "7z x -so " + ShellQuote(lzh), data.size(),
                                 corpus.size(), 5));
  }
  if (HaveTool("lhasa")) {
    rows.push_back(ToolDecodeRow(codec, "lhasa p", "lhasa pq " + ShellQuote(lzh), data.size(),
                                 corpus.size(), 5));
  }
}

// ---- LZH1 ------------------------------------------------------------------

// No tool at hand writes -lh1-, so every decoder reads our encoder's stream,
// wrapped as an LHA entry for lhasa. The greedy row is the classic coder's
// parse (always the longest match) over the same match finder.
void BenchLzh1(const fs::path& work, const std::vector<uint8_t>& corpus, std::vector<Row>& rows) {
  const std::string codec(kMethods[kMethodLzh1].name);
  std::vector<uint8_t> data;
  const Timing encode = Measure([&] { data = EncodeContent(kMethodLzh1, corpus); }, 1);
  rows.push_back({codec, "encode", "kq encoder", corpus.size(), data.size(), encode});
  std::vector<uint8_t> greedy;
  const Timing greedyTime = Measure([&] { greedy = Lzh1EncodeGreedy(corpus); }, 1);
  rows.push_back({codec, "encode", "greedy parse", corpus.size(), greedy.size(), greedyTime});

  rows.push_back(ReaderRow(work, kMethodLzh1, data, corpus, 5));
  if (HaveTool("lhasa")) {
    const fs::path lzh = work / "data1.lzh";
    WriteFileBytes(lzh, test::MakeLhaArchive("-lh1-", "corpus.bin", corpus, data));
    rows.push_back(ToolDecodeRow(codec, "lhasa p", "lhasa pq " + ShellQuote(lzh), data.size(),
                                 corpus.size(), 3));
  }
}

// ---- Table -----------------------------------------------------------------

// Speeds are MB/s of expanded data (input of an encoder, output of a
// decoder), by wall clock and by processor time. "kq x" is how many times
// faster our row of the same codec and operation is; "size" is the compressed
// size in percent of the original.
void PrintTable(const std::vector<Row>& rows) {
  std::printf("%-6s %-6s %-13s %10s %10s %7s %7s %8s %8s %7s %7s %7s\n", "codec", "op", "tool",
              "original", "compressed", "wall s", "cpu s", "MB/s", "cpuMB/s", "kq x", "kq xcpu",
              "size");
  auto speeds = [](const Row& r) {
    const double original = static_cast<double>(r.operation == "decode" ? r.outBytes : r.inBytes);
    return std::pair{original / 1e6 / r.time.wall, original / 1e6 / r.time.cpu};
  };
  for (const Row& r : rows) {
    const bool decode = r.operation == "decode";
    const size_t original = decode ? r.outBytes : r.inBytes;
    const size_t compressed = decode ? r.inBytes : r.outBytes;
    const auto [wall, cpu] = speeds(r);
    auto ours = std::pair{wall, cpu};
    for (const Row& o : rows) {
      if (o.codec == r.codec && o.operation == r.operation && o.tool.rfind("kq ", 0) == 0)
        ours = speeds(o);
    }
    std::printf("%-6s %-6s %-13s %10zu %10zu %7.3f %7.3f %8.1f %8.1f %6.2fx %6.2fx %6.2f%%%s\n",
                r.codec.c_str(), r.operation.c_str(), r.tool.c_str(), original, compressed,
                r.time.wall, r.time.cpu, wall, cpu, ours.first / wall, ours.second / cpu,
                100.0 * static_cast<double>(compressed) / static_cast<double>(original),
                r.ok ? "" : "  FAILED");
  }
}

}  // namespace
}  // namespace kq::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kq-bench";
  const size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 20;
  fs::create_directories(work);
  const auto corpus = kq::bench::BuildCorpus(megabytes);
  if (argc > 3 && std::string(argv[3]) == "--corpus-only") {
    kq::test::WriteFileBytes(work / "corpus.bin", corpus);
    return 0;
  }
  std::printf("corpus: %zu bytes (32-bit Windows DLLs and licence texts)\n", corpus.size());
  std::printf(
      "memory per expansion: decoder state of %zu bytes (LZH5) or %zu bytes (LZH1) on the stack, "
      "+ %d bytes of engine buffers\n",
      sizeof(kq::lh5::Decoder<kq::MemoryCodecPort>), sizeof(kq::Lzh1Decoder<kq::MemoryCodecPort>),
      2 * 8192);
  std::vector<kq::bench::Row> rows;
  kq::bench::BenchLh5(work, corpus, rows);
  kq::bench::BenchLzh1(work, corpus, rows);
  kq::bench::PrintTable(rows);
  fs::remove_all(work);
  return 0;
}
