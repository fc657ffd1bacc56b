/*
 * Checks the compression component's published properties, its TargetPath rule and its exception
 * classes and messages. It also checks how starting a walk reads and checks the archive header,
 * including method-id recognition and the fallback for a stream too short to hold a header.
 */
#include <gtest/gtest.h>

#include <memory>

#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "tests/common/ArchiveBuilder.h"

namespace kq {
namespace {

using test::ArchiveBuilder;

TEST(TKQInstCompress, PublishesItsPropertiesInOrderWithInitialValues) {
  TKQInstCompress c;
  std::vector<std::string> names;
  // Each property is compared as name:type, so both the order and the declared types are pinned.
  for (const auto& p : c.PublishedProperties()) names.push_back(p.name + ":" + p.type);
  EXPECT_EQ(
      names,
      (std::vector<std::string>{
          "Name:TComponentName", "Tag:Integer", "OnCompress:TCompressEvent",
          "OnExpand:TExpandEvent", "OnCheckFile:TFilenameCheckEvent", "OnRecognize:TRecognizeEvent",
          "OnShowProgress:TShowProgressEvent", "TargetPath:String", "MakeDirectories:Boolean",
          "ExceptionOnFileError:Boolean", "Key:Integer", "CheckSpaceBeforeExpand:Boolean"}));
  // A freshly made component has no event handler assigned and no owner.
  EXPECT_FALSE(c.OnCompress.Assigned() || c.OnExpand.Assigned() || c.OnCheckFile.Assigned() ||
               c.OnRecognize.Assigned() || c.OnShowProgress.Assigned());
  EXPECT_EQ(c.TargetPath(), "");
  EXPECT_FALSE(c.MakeDirectories || c.ExceptionOnFileError || c.CheckSpaceBeforeExpand);
  EXPECT_EQ(c.Key, 0);
  EXPECT_EQ(c.Owner(), nullptr);
}

TEST(TKQInstCompress, TargetPathGainsExactlyOneBackslash) {
  // Only a trailing backslash counts as present: "a/" still gains one, and an empty path stays
  // empty.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"C:\\Temp", "C:\\Temp\\"}, {"C:\\Temp\\", "C:\\Temp\\"}, {"a/", "a/\\"}};
  for (const auto& [in, out] : cases) {
    TKQInstCompress c;
    c.SetTargetPath(in);
    EXPECT_EQ(c.TargetPath(), out) << in;
  }
}

TEST(TKQInstCompress, ExceptionClassesCarryTheirNamesAndMessages) {
  const std::unique_ptr<Exception> errors[] = {
      std::make_unique<ELZHBadDecodeTable>(),
      std::make_unique<EUnableToCompress>(),
      std::make_unique<EUnrecognizedCompressionMethod>("lh5"),
      std::make_unique<EInvalidHeaderArchiveType>(),
      std::make_unique<EInvalidHeader>(),
      std::make_unique<EBadChecksum>(),
      std::make_unique<EInvalidKey>()};
  const std::pair<const char*, const char*> expected[] = {
      {"ELZHBadDecodeTable", "Bad decode table in archive!"},
      {"EUnableToCompress", "Could not compress data"},
      {"EUnrecognizedCompressionMethod", "Unrecognized compression method: \"lh5\" in header"},
      {"EInvalidHeaderArchiveType", "Archive type must be caMulti"},
      {"EInvalidHeader", "Can't recognize compressed file header"},
      {"EBadChecksum", "Bad checksum during expansion -- data may be invalid"},
      {"EInvalidKey", "File locked -- valid key required"}};
  // The two arrays are paired by index, so their orders must stay aligned.
  for (size_t i = 0; i < std::size(errors); ++i) {
    EXPECT_STREQ(errors[i]->ClassName(), expected[i].first);
    EXPECT_EQ(errors[i]->Message(), expected[i].second);
  }
}

// The header checks run when a walk starts, before any record is read.
TEST(ArchiveHeaderCheck, KnowsTheFiveMethodIdsExactly) {
  TKQInstCompress c;
  for (const char* id : {"NON", "RLE", "LZH", "CUS", "LH5"}) {
    TMemoryStream archive(ArchiveBuilder(id).Build());
    EntryCursor cursor = c.StartWalk(archive);
    EXPECT_EQ(cursor.MethodId(), id);
  }
  // The ids are compared byte for byte: lowercase, mixed case, an unknown id and three zero bytes
  // are all refused.
  for (const std::string& other :
       {std::string("lh5"), std::string("Non"), std::string("LH6"), std::string(3, '\0')}) {
    TMemoryStream archive(ArchiveBuilder(other).Build());
    EXPECT_THROW(c.StartWalk(archive), EUnrecognizedCompressionMethod) << other;
  }
}

TEST(ArchiveHeaderCheck, AsksOnRecognizeForOtherIds) {
  TKQInstCompress c;
  std::string asked;
  bool answer = false;
  // The handler sees recognized as false on entry; leaving it false still ends in
  // EUnrecognizedCompressionMethod.
  c.OnRecognize = [&](const String& id, bool& recognized) {
    asked = id;
    EXPECT_FALSE(recognized);
    recognized = answer;
  };
  TMemoryStream archive(ArchiveBuilder("ZIP").Build());
  EXPECT_THROW(c.StartWalk(archive), EUnrecognizedCompressionMethod);
  EXPECT_EQ(asked, "ZIP");
  answer = true;
  // The failed walk consumed the header, so the stream is rewound before the second try.
  archive.SetPosition(0);
  EntryCursor cursor = c.StartWalk(archive);
  EXPECT_EQ(cursor.MethodId(), "ZIP");
}

TEST(ArchiveHeaderCheck, ShortStreamGetsDefaultHeaderWithKeyMarker) {
  const std::pair<int32_t, int32_t> keyToMarker[] = {{0, 0}, {7, 2}, {-7, 0}};
  for (const auto& [key, marker] : keyToMarker) {
    TKQInstCompress c;
    c.Key = key;
    bool asked = false;
    c.OnRecognize = [&](const String&, bool&) { asked = true; };
    // Twenty bytes are one short of the 21-byte header, so the walk falls back to a default header
    // instead of reading one, never consults OnRecognize and reaches no entries.
    TMemoryStream s(std::vector<uint8_t>(20, 0xEE));
    EntryCursor cursor = c.StartWalk(s);
    EXPECT_EQ(cursor.MethodId().size(), 3u);
    // Only the key marker differs between cases: 2 for key 7, and 0 for keys 0 and -7.
    const ArchiveHeader::Bytes expected = {
        0x53, 0x50, 0x49, 0x53, 0x1A, 'N',  'O',  'N',  0x00,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(marker),
        0x00, 0x00, 0x00};
    EXPECT_EQ(cursor.Header().Serialize(), expected) << key;
    EXPECT_FALSE(asked);
    EXPECT_FALSE(cursor.Next());
  }
}

TEST(ArchiveHeader, ParsesAndWritesTheExampleHeader) {
  // An unlocked archive made with "LH5" whose entries expand to 839789 bytes.
  const ArchiveHeader::Bytes bytes = {0x53, 0x50, 0x49, 0x53, 0x1A, 0x4C, 0x48,
                                      0x35, 0x6D, 0xD0, 0x0C, 0x00, 0x01, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const ArchiveHeader h = ArchiveHeader::Parse(bytes);
  EXPECT_EQ(h.Signature, kArchiveSignature);
  EXPECT_EQ(std::string(h.MethodId.begin(), h.MethodId.end()), "LH5");
  // TotalSize is bytes 8 to 11 (counting from 0) read little-endian: 0x000CD06D = 839789.
  EXPECT_EQ(h.TotalSize, 839789);
  EXPECT_EQ(h.ArchiveType, kArchiveTypeMulti);
  EXPECT_EQ(h.KeyMarker, 0);
  // Serializing the parsed header gives back the same 21 bytes.
  EXPECT_EQ(h.Serialize(), bytes);
}

}  // namespace
}  // namespace kq
