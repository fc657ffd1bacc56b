// The archive walk one entry at a time: which entries it reaches, where their
// data lies, and where it goes on after an entry.
#include <gtest/gtest.h>

#include <optional>

#include "archive/EntryCursor.h"
#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

using test::ArchiveBuilder;
using test::Bytes;
using Names = std::vector<std::string>;

// A walk over the entries behind the archive's header, which it takes as is.
struct Walk {
  explicit Walk(const std::vector<uint8_t>& archive) : in(archive) {
    ArchiveHeader::Bytes header;
    in.ReadBuffer(header.data(), ArchiveHeader::kSize);
    cursor.emplace(in, ArchiveHeader::Parse(header), "NON");
  }
  TMemoryStream in;
  std::optional<EntryCursor> cursor;
};

// The names of the entries a walk over `archive` reaches, stepping over all data.
Names Reached(const std::vector<uint8_t>& archive) {
  Walk walk(archive);
  EntryCursor& cursor = *walk.cursor;
  Names names;
  while (cursor.Next()) names.push_back(cursor.Entry().name);
  EXPECT_FALSE(cursor.Next());  // an ended walk stays ended
  return names;
}

TEST(EntryCursor, TotalSizeEndsTheWalk) {
  // Two archives back to back: the first one's walk never reaches the second.
  auto backToBack = ArchiveBuilder().Stored("a", Bytes("1")).Build();
  const auto second = ArchiveBuilder().Stored("b", Bytes("2")).Build();
  backToBack.insert(backToBack.end(), second.begin(), second.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    Names reached;
  };
  const Case cases[] = {
      {"archives back to back", backToBack, {"a"}},
      // Empty entries after the last non-empty one are never reached.
      {"trailing empty entry",
       ArchiveBuilder().Stored("a", Bytes("x")).Stored("b", {}).Build(),
       {"a"}},
      {"trailing empty custom entry",
       ArchiveBuilder().Stored("a", Bytes("x")).Entry({"b", {}, kMethodCustom}).Build(),
       {"a"}},
      {"total of 0", ArchiveBuilder().Stored("a", Bytes("x")).TotalSize(0).Build(), {}},
      // The comparison is signed: a negative size keeps the total below it.
      {"negative expanded size",
       ArchiveBuilder()
           .Entry({"a", {}, kMethodStored, -20})
           .Stored("b", Bytes("xy"))
           .TotalSize(10)
           .Build(),
       {"a", "b"}},
      // -1 + INT32_MIN wraps to INT32_MAX, which ends the walk; a wider total
      // would stay below 100 and reach "c".
      {"running total wraps",
       ArchiveBuilder()
           .Entry({"a", {}, kMethodStored, -1})
           .Entry({"b", {}, kMethodStored, INT32_MIN})
           .Stored("c", Bytes("z"))
           .TotalSize(100)
           .Build(),
       {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Reached(c.archive), c.reached) << c.what;
}

TEST(EntryCursor, CutOffOrNegativeRecordsEndTheWalkQuietly) {
  auto cutRecord =
      ArchiveBuilder().Stored("a", Bytes("x")).Stored("a", Bytes("y")).TotalSize(100).Build();
  cutRecord.resize(cutRecord.size() - 10);
  auto cutName =
      ArchiveBuilder().Stored("a", Bytes("x")).Stored("abcdef", {}).TotalSize(100).Build();
  cutName.resize(cutName.size() - 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
  };
  const Case cases[] = {
      {"whole", ArchiveBuilder().Stored("a", Bytes("x")).Build()},
      {"record cut short", cutRecord},
      {"name cut short", cutName},
      {"negative name length", ArchiveBuilder()
                                   .Stored("a", Bytes("x"))
                                   .Entry({"a", Bytes("y"), 0, {}, 0, 0, {}, int16_t{-3}})
                                   .TotalSize(100)
                                   .Build()},
      {"negative compressed size", ArchiveBuilder()
                                       .Stored("a", Bytes("x"))
                                       .Entry({"b", Bytes("y"), 0, {}, 0, 0, -25})
                                       .Stored("a", Bytes("z"))
                                       .TotalSize(100)
                                       .Build()},
  };
  for (const auto& c : cases) EXPECT_EQ(Reached(c.archive), Names{"a"}) << c.what;
}

TEST(EntryCursor, ReachedEntriesCarryTheirRecordNameAndDataOffset) {
  // The first entry's data looks like a record: only stepping over exactly
  // CompressedSize bytes finds the real second record.
  const auto decoy = ArchiveBuilder().Stored("decoy", Bytes("!")).TotalSize(1000).Build();
  const std::vector<uint8_t> data(decoy.begin() + ArchiveHeader::kSize, decoy.end());
  const auto archive = ArchiveBuilder().Stored("first", data).Stored("second", Bytes("2")).Build();
  Walk walk(archive);
  EntryCursor& cursor = *walk.cursor;
  EXPECT_EQ(cursor.Header().TotalSize, static_cast<int32_t>(data.size() + 1));
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.Entry().name, "first");
  EXPECT_EQ(cursor.Entry().dataOffset, ArchiveHeader::kSize + EntryHeader::kSize + 5);
  EXPECT_EQ(cursor.Entry().record.CompressedSize, static_cast<int32_t>(data.size()));
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.Entry().name, "second");
  EXPECT_EQ(cursor.Entry().dataOffset, ArchiveHeader::kSize + 2 * EntryHeader::kSize + 5 +
                                           static_cast<int64_t>(data.size()) + 6);
  EXPECT_FALSE(cursor.Next());
}

TEST(EntryCursor, AfterAnExpansionTheWalkGoesOnWhereItLeftTheStream) {
  // A custom handler that reads none of its data: the walk reads the next
  // record from the data's first byte, where a stepping walk would skip it.
  const auto inner = ArchiveBuilder().Stored("inner", Bytes("i")).Build();
  const std::vector<uint8_t> data(inner.begin() + ArchiveHeader::kSize, inner.end());
  const auto archive = ArchiveBuilder("CUS")
                           .Entry({"custom", data, kMethodCustom, 1, 0})
                           .Stored("next", Bytes("n"))
                           .TotalSize(100)
                           .Build();
  EXPECT_EQ(Reached(archive), (Names{"custom", "next"}));

  TKQInstCompress c;
  c.OnExpand = [](TStream&, TStream&, int32_t, int32_t, const String&, int32_t&) {};
  TMemoryStream in(archive);
  EntryCursor walk = c.StartWalk(in);
  Names names;
  TMemoryStream out;
  while (walk.Next()) {
    names.push_back(walk.Entry().name);
    if (walk.Entry().name == "custom") c.ExpandCurrent(walk, out);
  }
  EXPECT_EQ(names, (Names{"custom", "inner", "next"}));
}

TEST(EntryCursor, ReachedEntriesExpandOutOfOrder) {
  const auto content = [](char c) { return std::vector<uint8_t>(9000, static_cast<uint8_t>(c)); };
  const auto archive = ArchiveBuilder()
                           .Stored("a", content('a'))
                           .Entry({"b", Bytes("b\x94\xFF"), kMethodRle, 255, 'b' * 255})
                           .Stored("c", content('c'))
                           .Build();
  TKQInstCompress c;
  TMemoryStream in(archive);
  EntryCursor walk = c.StartWalk(in);
  std::vector<ArchiveEntry> entries;
  while (walk.Next()) entries.push_back(walk.Entry());
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i : {2, 0, 1}) {
    TMemoryStream out;
    c.ExpandReached(in, walk.MethodId(), entries[i], out);
    const std::vector<uint8_t> expected(i == 1 ? 255 : 9000, static_cast<uint8_t>('a' + i));
    EXPECT_EQ(out.Bytes(), expected) << entries[i].name;
  }
}

}  // namespace
}  // namespace kq
