// One entry's expansion: the key precondition, the checksum rule, the time it
// took, and what the component hands to the engine.
#include <gtest/gtest.h>

#include <vector>

#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "runtime/SystemServices.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

using test::ArchiveBuilder;
using test::Bytes;
using test::RawEntry;

// Expands the only entry of an archive as a walk reaches it; returns
// the class name of what it raised, or nullptr.
const char* ExpandOnly(TKQInstCompress& c, const RawEntry& entry, TStream& out) {
  // The walk must reach the entry with Next before ExpandCurrent can run on it.
  TMemoryStream archive(ArchiveBuilder().Entry(entry).Build());
  EntryCursor walk = c.StartWalk(archive);
  if (!walk.Next()) return "no entry reached";
  try {
    c.ExpandCurrent(walk, out);
  } catch (const Exception& e) {
    // Exceptions are turned into class names so that cases can compare them with EXPECT_STREQ.
    return e.ClassName();
  }
  return nullptr;
}

// Each case builds a one-entry archive that claims an expanded size of 3. It then checks the
// outcome and the bytes that reached the output.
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

// A lock flag above zero locks the entry, and a locked entry with key 0 is refused before anything
// is written. With key 5, either 294 or 294+5=299 passes, while 300 raises EInvalidKey after the
// output is written. The sum wraps: INT32_MAX+294 gives INT32_MIN+293. Stored entries ignore the
// checksum and the lock. An entry with no handler, or with an unknown method, writes nothing and
// passes only with 0, or with the key when locked.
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
    // A fresh component per case keeps Key from carrying over.
    TKQInstCompress component;
    component.Key = c.key;
    TMemoryStream out;
    const char* raised =
        ExpandOnly(component, {"a", c.data, c.method, 3, c.checksum, c.lockFlag}, out);
    EXPECT_STREQ(raised, c.error) << c.what;
    EXPECT_EQ(out.Bytes(), c.written) << c.what;
  }
}

// The checksum is built with the scrambled flag set, so it matches only if the engine undoes the
// key cycle.
TEST(ExpandEntry, ScrambledEntryIsDescrambledWithTheKey) {
  const int32_t key = 0x11223344;
  const auto plain = Bytes("scrambled text");
  auto stored = plain;
  ScrambleWithKey(stored, key);
  TKQInstCompress c;
  c.Key = key;
  TMemoryStream archive(ArchiveBuilder("RLE")
                            .Entry({"a",
                                    stored,
                                    kMethodRle,
                                    {},
                                    EntryChecksum(ByteSum(plain), true, key),
                                    kLockScrambled})
                            .Build());
  EntryCursor walk = c.StartWalk(archive);
  ASSERT_TRUE(walk.Next());
  TMemoryStream out;
  c.ExpandCurrent(walk, out);
  EXPECT_EQ(out.Bytes(), plain);
  EXPECT_EQ(archive.Position(), archive.Size());  // the engine took exactly the entry's data
}

// The extra trailing field makes the stored copy ask for more than the archive holds, so the copy
// surfaces EReadError.
TEST(ExpandEntry, StoredDataCutShortRaisesReadError) {
  TKQInstCompress c;
  TMemoryStream out;
  EXPECT_STREQ(ExpandOnly(c, {"a", kAbc, kMethodStored, 4, 0, 0, 4}, out), "EReadError");
}

// Both the stream copy and the engine's block write turn a refused write into EWriteError. The
// unary plus prints the method as a number.
TEST(ExpandEntry, RefusedWriteRaisesWriteError) {
  TKQInstCompress c;
  for (uint8_t method : {kMethodStored, kMethodRle}) {
    test::RecordingStream out;
    out.writeRefused = true;
    EXPECT_STREQ(ExpandOnly(c, {"a", kAbc, method, 3, 294}, out), "EWriteError") << +method;
  }
}

// The handler changes Key and clears itself during the first report. Two calls and correctly
// descrambled output show that the engine kept the handler and key it was given at the start. 9000
// bytes make two blocks: 8192 and 808.
TEST(ExpandEntry, EngineTakesKeyAndHandlerAsTheyStandAtTheStart) {
  TKQInstCompress c;
  c.Key = 0x01010101;
  int calls = 0;
  c.OnShowProgress = [&](int32_t&) {
    ++calls;
    c.Key = 0x7F7F7F7F;
    c.OnShowProgress = {};
  };
  std::vector<uint8_t> plain(9000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 0x90);
  auto stored = plain;
  ScrambleWithKey(stored, 0x01010101);
  TMemoryStream out;
  // A locked entry also passes with the plain sum, whatever the key is by then.
  const RawEntry entry = {
      "a", stored, kMethodRle, 9000, static_cast<int32_t>(ByteSum(plain)), kLockScrambled};
  EXPECT_EQ(ExpandOnly(c, entry, out), nullptr);
  EXPECT_EQ(calls, 2);  // both blocks reported to the handler taken at the start
  EXPECT_EQ(out.Bytes(), plain);
}

// A clock that gives the readings of `ticks` one after the other.
class ScriptedClock {
 public:
  // The lambda captures nothing, so the script lives in static members. Only one ScriptedClock may
  // exist at a time.
  explicit ScriptedClock(std::vector<uint32_t> ticks) {
    ticks_ = std::move(ticks);
    next_ = 0;
    // vector::at throws once the script runs out, so any unexpected extra reading fails the test.
    previous_ = SetTickSource([] { return ticks_.at(next_++); });
  }
  // Restores whatever tick source was in place before, so later tests see the usual clock.
  ~ScriptedClock() { SetTickSource(previous_); }
  ScriptedClock(const ScriptedClock&) = delete;
  ScriptedClock& operator=(const ScriptedClock&) = delete;
  size_t ReadingsTaken() const { return next_; }

 private:
  static inline std::vector<uint32_t> ticks_;
  static inline size_t next_ = 0;
  TickSource previous_;
};

// The elapsed time is the second reading minus the first, taken as unsigned and stored as int32.
// For example, 0x10-0xFFFFFFF0 wraps to 32, and 0x80000005 reads as negative. It is stored even
// when the checksum rule then raises.
TEST(ExpandEntry, LastElapsedMsIsSetBeforeTheChecksumRule) {
  struct Case {
    const char* what;
    RawEntry entry;
    std::vector<uint32_t> ticks;
    const char* error;
    int32_t elapsed;
  };
  const Case cases[] = {
      {"expanded", {"a", kAbc, kMethodRle, 3, 294}, {100, 250}, nullptr, 150},
      {"checksum rule fails", {"a", kAbc, kMethodRle, 3, 295}, {1000, 1007}, "EBadChecksum", 7},
      {"locked, wrong key", {"a", kAbc, kMethodRle, 3, 1, 1}, {5, 6}, "EInvalidKey", 1},
      {"stored", {"a", kAbc, kMethodStored, 3, 0}, {40, 40}, nullptr, 0},
      {"across the wrap", {"a", kAbc, kMethodRle, 3, 294}, {0xFFFFFFF0u, 0x10}, nullptr, 32},
      {"half the range reads negative",
       {"a", kAbc, kMethodRle, 3, 294},
       {0, 0x80000005u},
       nullptr,
       static_cast<int32_t>(0x80000005u)},
  };
  for (const Case& c : cases) {
    TKQInstCompress component;
    // Key 9 makes the locked case with checksum 1 fail, since it is neither 294 nor 294+9.
    component.Key = 9;
    // The seeded 4242 shows that every case overwrites the value.
    component.LastElapsedMs = 4242;
    ScriptedClock clock(c.ticks);
    TMemoryStream out;
    EXPECT_STREQ(ExpandOnly(component, c.entry, out), c.error) << c.what;
    EXPECT_EQ(component.LastElapsedMs, c.elapsed) << c.what;
    EXPECT_EQ(clock.ReadingsTaken(), 2u) << c.what;
  }
  // Refused before the expansion step: the clock is not read and the last
  // value stays.
  TKQInstCompress component;
  component.LastElapsedMs = 4242;
  // The script is empty, so any reading would throw. The locked entry with no key set is refused
  // before the clock is read.
  ScriptedClock clock({});
  TMemoryStream out;
  EXPECT_STREQ(ExpandOnly(component, {"a", kAbc, kMethodRle, 3, 294, 1}, out), "EInvalidKey");
  EXPECT_EQ(component.LastElapsedMs, 4242);
  EXPECT_EQ(clock.ReadingsTaken(), 0u);
}

}  // namespace
}  // namespace kq
