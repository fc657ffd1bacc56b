// One entry's expansion: the key precondition and the checksum rule.
#include <gtest/gtest.h>

#include <optional>
#include <typeinfo>

#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

using test::Bytes;

struct EntryCase {
  const char* what;
  uint8_t method;
  int32_t lockFlag;
  int32_t key;
  std::vector<uint8_t> data;  // the entry's stored data bytes
  int32_t checksum;
  const char* error;  // class name of the expected exception, or nullptr
  std::vector<uint8_t> written;
};

// "abc" as RLE data is the three literals; its byte sum is 294.
const std::vector<uint8_t> kAbc = Bytes("abc");

TEST(ExpandEntry, KeyAndChecksumRules) {
  const EntryCase cases[] = {
      {"unlocked, sum matches", kMethodRle, 0, 0, kAbc, 294, nullptr, kAbc},
      {"unlocked, sum differs", kMethodRle, 0, 0, kAbc, 295, "EBadChecksum", kAbc},
      {"negative lock flag is unlocked", kMethodRle, -1, 0, kAbc, 295, "EBadChecksum", kAbc},
      {"locked without key", kMethodRle, 1, 0, kAbc, 294, "EInvalidKey", {}},
      {"locked LZH5 without key", kMethodLh5, 1, 0, kAbc, 294, "EInvalidKey", {}},
      {"locked, plain sum", kMethodRle, 1, 5, kAbc, 294, nullptr, kAbc},
      {"locked, key plus sum", kMethodRle, 1, 5, kAbc, 299, nullptr, kAbc},
      {"locked, neither", kMethodRle, 1, 5, kAbc, 300, "EInvalidKey", kAbc},
      {"negative key passes the precondition", kMethodRle, 1, -1, kAbc, 293, nullptr, kAbc},
      {"key plus sum wraps", kMethodRle, 3, INT32_MAX, kAbc, INT32_MIN + 293, nullptr, kAbc},
      {"stored, locked, no key", kMethodStored, 1, 0, kAbc, 0, nullptr, kAbc},
      {"stored, wrong checksum", kMethodStored, 0, 0, kAbc, 7, nullptr, kAbc},
      {"stored, scrambled flag is ignored", kMethodStored, 2, 0x01020304, kAbc, 0, nullptr, kAbc},
      {"custom without handler, checksum 0", kMethodCustom, 0, 0, kAbc, 0, nullptr, {}},
      {"custom without handler, checksum 3", kMethodCustom, 0, 0, kAbc, 3, "EBadChecksum", {}},
      {"custom without handler, locked, checksum = key", kMethodCustom, 1, 9, kAbc, 9, nullptr, {}},
      {"method 7, checksum 5", 7, 0, 0, kAbc, 5, "EBadChecksum", {}},
      {"method 255, locked, checksum 6", 255, 1, 9, kAbc, 6, "EInvalidKey", {}},
  };
  for (const auto& c : cases) {
    TKQInstCompress component;
    component.Key = c.key;
    TMemoryStream archive(c.data);
    TMemoryStream out;
    const char* raised = nullptr;
    try {
      component.ExpandEntry(out, archive, c.lockFlag, "NON", c.method, c.checksum, 3,
                            static_cast<int32_t>(c.data.size()));
    } catch (const Exception& e) {
      raised = e.ClassName();
    }
    EXPECT_STREQ(raised, c.error) << c.what;
    EXPECT_EQ(out.Bytes(), c.written) << c.what;
  }
}

TEST(ExpandEntry, ScrambledEntryIsDescrambledWithTheKey) {
  const int32_t key = 0x11223344;
  const auto plain = Bytes("scrambled text");
  auto stored = plain;
  ScrambleWithKey(stored, key);
  TKQInstCompress c;
  c.Key = key;
  TMemoryStream archive(stored);
  TMemoryStream out;
  c.ExpandEntry(out, archive, kLockScrambled, "RLE", kMethodRle,
                EntryChecksum(ByteSum(plain), true, key), static_cast<int32_t>(plain.size()),
                static_cast<int32_t>(stored.size()));
  EXPECT_EQ(out.Bytes(), plain);
  EXPECT_EQ(archive.Position(), static_cast<int64_t>(stored.size()));
}

TEST(ExpandEntry, StoredDataCutShortRaisesReadError) {
  TKQInstCompress c;
  TMemoryStream archive(Bytes("abc"));
  TMemoryStream out;
  EXPECT_THROW(c.ExpandEntry(out, archive, 0, "NON", kMethodStored, 0, 4, 4), EReadError);
}

TEST(ExpandEntry, RefusedWriteRaisesWriteError) {
  TKQInstCompress c;
  for (uint8_t method : {kMethodStored, kMethodRle}) {
    TMemoryStream archive(kAbc);
    test::RecordingStream out;
    out.writeRefused = true;
    EXPECT_THROW(c.ExpandEntry(out, archive, 0, "NON", method, 294, 3, 3), EWriteError) << +method;
  }
}

}  // namespace
}  // namespace kq
