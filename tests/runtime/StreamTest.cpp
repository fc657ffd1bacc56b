/*
 * Tests the stream runtime: exception class names and messages, copying between streams in fixed
 * pieces, exact and plain reads, memory streams positioned before their start, and file streams
 * under their open modes and sharing rules. Memory streams serve as both sources and sinks. A
 * recording stream logs the size of each write, so the copy's piece sizes can be checked as well
 * as the bytes. Each file-stream test works in a temporary folder made for it in SetUp and removed
 * in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "runtime/Exception.h"
#include "runtime/FileStream.h"
#include "runtime/MemoryStream.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

// Byte i is the low byte of i*7 + i/251, so the sequence does not repeat every 256 bytes; for
// example i = 251 gives 1758, whose low byte is 222.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

TEST(Exception, ReportsClassNameAndMessage) {
  const std::unique_ptr<Exception> errors[] = {
      std::make_unique<EReadError>(), std::make_unique<EWriteError>(),
      std::make_unique<EFOpenError>("a.bin"), std::make_unique<EFCreateError>("C:\\x")};
  const char* expected[][2] = {{"EReadError", "Stream read error"},
                               {"EWriteError", "Stream write error"},
                               {"EFOpenError", "Cannot open file a.bin"},
                               {"EFCreateError", "Cannot create file C:\\x"}};
  for (size_t i = 0; i < std::size(errors); ++i) {
    EXPECT_STREQ(errors[i]->ClassName(), expected[i][0]);
    EXPECT_EQ(errors[i]->Message(), expected[i][1]);
  }
}

// The copy starts at the source's position 1000. 130000 bytes make two full pieces of 61440
// (122880 bytes) and a last piece of 7120.
TEST(StreamCopy, CopiesInPiecesOf61440) {
  const auto bytes = Pattern(150000);
  TMemoryStream source(bytes);
  test::RecordingStream dest;
  source.SetPosition(1000);
  dest.CopyFrom(source, 130000);
  EXPECT_EQ(dest.writes, (std::vector<int32_t>{61440, 61440, 7120}));
  EXPECT_EQ(dest.Bytes(), std::vector<uint8_t>(bytes.begin() + 1000, bytes.begin() + 131000));
}

// A count of 0 copies the whole source from position 0, whatever its current position (here 60).
TEST(StreamCopy, CountZeroCopiesWholeSourceFromStart) {
  TMemoryStream source(Pattern(100));
  source.SetPosition(60);
  TMemoryStream dest;
  dest.CopyFrom(source, 0);
  EXPECT_EQ(dest.Bytes(), Pattern(100));
}

// Asking for 70001 of 70000 bytes: the first piece of 61440 is read and written, and the second
// piece of 8561 fails.
TEST(StreamCopy, ShortSourceRaisesReadErrorAfterWholePieces) {
  TMemoryStream source(Pattern(70000));
  TMemoryStream dest;
  EXPECT_THROW(dest.CopyFrom(source, 70001), EReadError);
  EXPECT_EQ(dest.Size(), 61440);  // the first piece arrived before the shortfall
}

// ReadBuffer needs every requested byte and throws when it gets fewer; Read returns the count it
// got, 3 here and then 0 at the end.
TEST(Stream, ExactReadRaisesOnShortfall) {
  TMemoryStream s(Pattern(3));
  uint8_t buf[4];
  EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
  s.SetPosition(0);
  EXPECT_EQ(s.Read(buf, 4), 3);
  EXPECT_EQ(s.Read(buf, 4), 0);
}

// A memory stream positioned before its start (a seek by a negative
// amount) reads and writes nothing and stays where it is, as a file would
// refuse such a position; a read there once copied bytes from outside the
// buffer.
TEST(MemoryStream, BeforeItsStartReadsAndWritesNothing) {
  TMemoryStream s(Pattern(64));
  for (const int64_t position : {int64_t{-1}, int64_t{-64}, int64_t{-100000}}) {
    SCOPED_TRACE(position);
    s.SetPosition(position);
    uint8_t buf[16] = {};
    EXPECT_EQ(s.Read(buf, sizeof buf), 0);
    EXPECT_EQ(s.Write(buf, sizeof buf), 0);
    EXPECT_EQ(s.Position(), position);
    EXPECT_EQ(s.Bytes(), Pattern(64));
  }
  // -100000 + 10 is -99990, still negative.
  s.Seek(10, SeekOrigin::Current);
  uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 0);  // still before the start
}

class FileStreamTest : public ::testing::Test {
 protected:
  // The random seed and the test's name together make each test's folder distinct.
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() /
      ("kq_fs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_F(FileStreamTest, CreateWritesAndReadsBack) {
  const auto path = (dir_ / "f.bin").string();
  {
    TFileStream f(path, FileMode::Create);
    f.WriteBuffer("hello", 5);
    EXPECT_EQ(f.Size(), 5);
    f.SetPosition(1);
    char c;
    f.ReadBuffer(&c, 1);
    EXPECT_EQ(c, 'e');
  }
  TFileStream r(path, FileMode::OpenReadShared);
  EXPECT_EQ(r.Size(), 5);
  // A shared reader starts at position 0, so seeking 2 from the current position lands on 2.
  EXPECT_EQ(r.Seek(2, SeekOrigin::Current), 2);
}

// Open modes raise EFOpenError and Create raises EFCreateError; each message carries the path as
// it was given.
TEST_F(FileStreamTest, OpenErrorsNameThePath) {
  const auto missing = (dir_ / "missing").string();
  try {
    TFileStream f(missing, FileMode::OpenReadExclusive);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  const auto noDir = (dir_ / "no" / "such" / "x").string();
  try {
    TFileStream f(noDir, FileMode::Create);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + noDir);
  }
}

TEST_F(FileStreamTest, ExclusiveOpenersRefuseEachOtherButSharedReadIsAdmitted) {
  const auto path = (dir_ / "x.bin").string();
  std::ofstream(path) << "abc";
  TFileStream first(path, FileMode::OpenReadExclusive);
  EXPECT_THROW(TFileStream(path, FileMode::OpenReadExclusive), EFOpenError);
  // While the exclusive reader holds the file, Create is refused as well.
  EXPECT_THROW(TFileStream(path, FileMode::Create), EFCreateError);
  TFileStream shared(path, FileMode::OpenReadShared);
  EXPECT_EQ(shared.Size(), 3);  // a refused create truncated nothing
}

}  // namespace
}  // namespace kq
