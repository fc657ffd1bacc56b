// The custom method's LZMA2 chain: the x86 filter against liblzma's, whole
// archives written by the archive writer and read through the component, and
// the data a reader must refuse.
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/InstCompress.h"
#include "codecs/lzma2/Lzma2ChainDecoder.h"
#include "runtime/MemoryStream.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/tools/PeStub.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/lzma2writer/Lzma2ChainEncoder.h"

namespace kq {
namespace {

using lzma2::X86BranchFilter;

// Bytes that look like x86 code: many CALL and JMP opcodes with near targets
// (whose top byte is 00 or FF), some of them back to back.
std::vector<uint8_t> CodeLike(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const auto r = static_cast<uint32_t>(rng());
    if (r % 5 == 0) {
      out.push_back((r & 0x100) != 0 ? 0xE8 : 0xE9);
      const auto target = static_cast<int32_t>(rng() % 0x20000) - 0x10000;
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(target >> (8 * i)));
    } else {
      out.push_back(static_cast<uint8_t>(r >> 8));
    }
  }
  out.resize(size);
  return out;
}

// Runs the filter over `data` in pieces of `piece` bytes, as the encoder and
// decoder do: held-back bytes go again at the front of the next piece.
std::vector<uint8_t> Filtered(std::vector<uint8_t> data, X86BranchFilter::Direction direction,
                              size_t piece) {
  X86BranchFilter filter(direction);
  std::vector<uint8_t> out, held;
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    held.insert(held.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(at + n));
    const size_t done = filter.Convert(held);
    out.insert(out.end(), held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
  }
  out.insert(out.end(), held.begin(), held.end());
  return out;
}

// liblzma's raw decoder for the x86 filter and LZMA2, over our filter's
// output packed with plain LZMA2.
std::vector<uint8_t> LiblzmaX86Decode(const std::vector<uint8_t>& filtered) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  const lzma_filter pack[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> packed(filtered.size() + filtered.size() / 2 + 1024);
  size_t packedSize = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(pack, nullptr, filtered.data(), filtered.size(), packed.data(),
                                   &packedSize, packed.size()),
            LZMA_OK);
  const lzma_filter unpack[] = {
      {LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(filtered.size());
  size_t inPos = 0, outPos = 0;
  EXPECT_EQ(lzma_raw_buffer_decode(unpack, nullptr, packed.data(), &inPos, packedSize, out.data(),
                                   &outPos, out.size()),
            LZMA_OK);
  out.resize(outPos);
  return out;
}

TEST(X86BranchFilter, MatchesLiblzmaAndInvertsInAnyPieces) {
  const std::vector<uint8_t> code = CodeLike(300000, 7);
  const std::vector<uint8_t> whole = Filtered(code, X86BranchFilter::Direction::kEncode, code.size());
  ASSERT_NE(whole, code);
  EXPECT_EQ(LiblzmaX86Decode(whole), code);
  for (size_t piece : {1, 3, 5, 4096, 65536}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Filtered(code, X86BranchFilter::Direction::kEncode, piece), whole);
    EXPECT_EQ(Filtered(whole, X86BranchFilter::Direction::kDecode, piece), code);
  }
}

struct Expanded {
  std::vector<uint8_t> bytes;
  std::string error;
};

// Reads the archive as the engine does: in order, every entry through the
// component with the decoder attached; stops at the first failure.
std::vector<Expanded> ExpandInOrder(const std::vector<uint8_t>& archive) {
  TMemoryStream in;
  in.WriteBuffer(archive.data(), static_cast<int32_t>(archive.size()));
  in.SetPosition(0);
  TKQInstCompress component;
  Lzma2ChainDecoder decoder;
  decoder.Attach(component);
  std::vector<Expanded> out;
  EntryCursor walk = component.StartWalk(in);
  while (walk.Next()) {
    TMemoryStream entry;
    out.emplace_back();
    try {
      component.ExpandCurrent(walk, entry);
      out.back().bytes = std::move(entry.Bytes());
    } catch (const Exception& e) {
      out.back().error = e.Message();
      break;
    }
  }
  return out;
}

// Expands one entry by name with a fresh decoder, or with `decoder` when given.
std::vector<uint8_t> ExpandNamed(const std::vector<uint8_t>& archive, const std::string& name,
                                 Lzma2ChainDecoder& decoder) {
  TMemoryStream in;
  in.WriteBuffer(archive.data(), static_cast<int32_t>(archive.size()));
  in.SetPosition(0);
  TKQInstCompress component;
  decoder.Attach(component);
  TMemoryStream out;
  component.ExpandStream(in, out, name);
  return std::move(out.Bytes());
}

std::vector<MemoryEntry> ChainEntries() {
  std::vector<uint8_t> program = test::MakePeProgram();
  const std::vector<uint8_t> code = CodeLike(200000, 3);
  program.insert(program.end(), code.begin(), code.end());
  std::vector<uint8_t> text;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = "line " + std::to_string(i % 37) + " of the read-me\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  std::vector<uint8_t> big = CodeLike(1 << 20, 11);
  std::vector<uint8_t> after(text.begin(), text.begin() + 5000);  // repeats an earlier entry
  return {{"readme.txt", text},
          {"bin\\app.exe", program},
          {"empty.dat", {}},
          {"data\\big.bin", big},
          {"data\\after.txt", after}};
}

WriterOptions ChainOptions() {
  WriterOptions options;
  options.method = kMethodCustom;
  options.lzma2Dictionary = Lzma2DictionaryFor(4 << 20);
  options.threads = 2;
  return options;
}

// The data offset of each entry, in archive order.
std::vector<ArchiveEntry> Entries(const std::vector<uint8_t>& archive) {
  TMemoryStream in;
  in.WriteBuffer(archive.data(), static_cast<int32_t>(archive.size()));
  in.SetPosition(0);
  TKQInstCompress component;
  EntryCursor walk = component.StartWalk(in);
  std::vector<ArchiveEntry> entries;
  while (walk.Next()) entries.push_back(walk.Entry());
  return entries;
}

TEST(Lzma2Chain, RoundTripsInOrderAndOutOfOrder) {
  const std::vector<MemoryEntry> entries = ChainEntries();
  const std::vector<uint8_t> archive = WriteArchive(entries, ChainOptions());
  const std::vector<ArchiveEntry> listed = Entries(archive);
  ASSERT_EQ(listed.size(), entries.size());
  size_t x86 = 0, starts = 0;
  for (const ArchiveEntry& e : listed) {
    if (e.record.ExpandedSize == 0) {
      EXPECT_EQ(e.record.Method, kMethodStored) << e.name;
      continue;
    }
    ASSERT_EQ(e.record.Method, kMethodCustom) << e.name;
    const auto* data = &archive[static_cast<size_t>(e.dataOffset)];
    const lzma2::Signature s = lzma2::ParseSignature(std::span<const uint8_t, 5>(data, 5));
    x86 += s.x86 ? 1 : 0;
    starts += s.startsStream ? 1 : 0;
    EXPECT_EQ(s.x86, e.name == "bin\\app.exe") << e.name;
  }
  EXPECT_EQ(x86, 1u);
  EXPECT_EQ(starts, 1u);
  // The entry that repeats an earlier one costs little: the dictionary ran on.
  EXPECT_LT(listed.back().record.CompressedSize, 100);

  const std::vector<Expanded> expanded = ExpandInOrder(archive);
  ASSERT_EQ(expanded.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const MemoryEntry& m) { return m.name == listed[i].name; });
    EXPECT_EQ(expanded[i].error, "") << listed[i].name;
    EXPECT_EQ(expanded[i].bytes, it->content) << listed[i].name;
  }

  // The last entry first (the ones before it are decoded and dropped), then
  // the first one again with the same decoder.
  Lzma2ChainDecoder decoder;
  EXPECT_EQ(ExpandNamed(archive, "data\\after.txt", decoder), entries[4].content);
  EXPECT_EQ(ExpandNamed(archive, "readme.txt", decoder), entries[0].content);
  EXPECT_EQ(ExpandNamed(archive, "data\\big.bin", decoder), entries[3].content);
}

TEST(Lzma2Chain, DamageInTheThirdOfFiveEntriesFailsThatEntry) {
  std::vector<MemoryEntry> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back({"file" + std::to_string(i), CodeLike(20000, static_cast<uint32_t>(i))});
  }
  std::vector<uint8_t> archive = WriteArchive(entries, ChainOptions());
  const std::vector<ArchiveEntry> listed = Entries(archive);
  ASSERT_EQ(listed.size(), 5u);
  // Bytes in the middle of the third entry's LZMA2 data, and its signature.
  for (const int64_t offset : {int64_t{listed[2].record.CompressedSize / 2}, int64_t{2}, int64_t{4}}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> damaged = archive;
    damaged[static_cast<size_t>(listed[2].dataOffset + offset)] ^= 0x55;
    const std::vector<Expanded> expanded = ExpandInOrder(damaged);
    ASSERT_EQ(expanded.size(), 3u);
    EXPECT_EQ(expanded[0].bytes, entries[0].content);
    EXPECT_EQ(expanded[1].bytes, entries[1].content);
    EXPECT_NE(expanded[2].error, "");
    // A later entry cannot be reached past the damage either, and the error
    // says where the damage is.
    Lzma2ChainDecoder decoder;
    try {
      ExpandNamed(damaged, "file4", decoder);
      ADD_FAILURE() << "file4 expanded past the damage";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("earlier entry"), std::string::npos) << e.Message();
    }
  }
}

// An archive of one custom entry with the given data.
std::vector<uint8_t> OneEntry(std::vector<uint8_t> data, int32_t expanded = 100) {
  return test::ArchiveBuilder("CUS")
      .Entry({"x", std::move(data), kMethodCustom, expanded, 0})
      .Build();
}

TEST(Lzma2Chain, RefusesUnknownCodingsOverLimitsAndBrokenChains) {
  // A valid stream's first entry, to damage field by field.
  const std::vector<uint8_t> good = WriteArchive({{"x", CodeLike(100, 1)}}, ChainOptions());
  const ArchiveEntry entry = Entries(good).front();
  const std::vector<uint8_t> data(good.begin() + entry.dataOffset, good.end());
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> d = data;
    d[at] = value;
    return d;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* message;
  };
  const Case cases[] = {
      {"no signature", with(0, 'X'), "no coding signature"},
      {"unknown coding", with(2, 9), "custom coding 9"},
      {"dictionary over the limit (128 MiB)", with(3, 30), "over the limit of 64 MiB"},
      {"dictionary byte beyond any size", with(3, 41), "over the limit"},
      {"unknown filter flag", with(4, 0x06), "filter this reader does not know"},
      {"goes on from no earlier entry", with(4, 0x00), "no earlier entry starts it"},
      {"shorter than a signature", {'K', 'C', 1}, "too short"},
      {"cut short", std::vector<uint8_t>(data.begin(), data.end() - 3), "Damaged LZMA2 data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Expanded> expanded = ExpandInOrder(OneEntry(c.data));
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_NE(expanded[0].error.find(c.message), std::string::npos) << expanded[0].error;
  }
}

}  // namespace
}  // namespace kq
