#include <gtest/gtest.h>

#include <memory>

#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"

namespace kq {
namespace {

TEST(TKQInstCompress, PublishesItsPropertiesInOrderWithInitialValues) {
  TKQInstCompress c;
  std::vector<std::string> names;
  for (const auto& p : c.PublishedProperties()) names.push_back(p.name + ":" + p.type);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Name:TComponentName", "Tag:Integer", "OnCompress:TCompressEvent",
                       "OnExpand:TExpandEvent", "OnCheckFile:TFilenameCheckEvent",
                       "OnRecognize:TRecognizeEvent", "OnShowProgress:TShowProgressEvent",
                       "TargetPath:String", "MakeDirectories:Boolean",
                       "ExceptionOnFileError:Boolean", "Key:Integer",
                       "CheckSpaceBeforeExpand:Boolean"}));
  EXPECT_FALSE(c.OnCompress.Assigned() || c.OnExpand.Assigned() || c.OnCheckFile.Assigned() ||
               c.OnRecognize.Assigned() || c.OnShowProgress.Assigned());
  EXPECT_EQ(c.TargetPath(), "");
  EXPECT_FALSE(c.MakeDirectories || c.ExceptionOnFileError || c.CheckSpaceBeforeExpand);
  EXPECT_EQ(c.Key, 0);
  EXPECT_EQ(c.Owner(), nullptr);
}

TEST(TKQInstCompress, TargetPathGainsExactlyOneBackslash) {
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
      std::make_unique<ELZHBadDecodeTable>(), std::make_unique<EUnableToCompress>(),
      std::make_unique<EUnrecognizedCompressionMethod>("lh5"),
      std::make_unique<EInvalidHeaderArchiveType>(), std::make_unique<EInvalidHeader>(),
      std::make_unique<EBadChecksum>(), std::make_unique<EInvalidKey>()};
  const std::pair<const char*, const char*> expected[] = {
      {"ELZHBadDecodeTable", "Bad decode table in archive!"},
      {"EUnableToCompress", "Could not compress data"},
      {"EUnrecognizedCompressionMethod", "Unrecognized compression method: \"lh5\" in header"},
      {"EInvalidHeaderArchiveType", "Archive type must be caMulti"},
      {"EInvalidHeader", "Can't recognize compressed file header"},
      {"EBadChecksum", "Bad checksum during expansion -- data may be invalid"},
      {"EInvalidKey", "File locked -- valid key required"}};
  for (size_t i = 0; i < std::size(errors); ++i) {
    EXPECT_STREQ(errors[i]->ClassName(), expected[i].first);
    EXPECT_EQ(errors[i]->Message(), expected[i].second);
  }
}

TEST(RecognizeMethod, KnowsTheFiveIdsExactly) {
  TKQInstCompress c;
  const char* ids[] = {"NON", "RLE", "LZH", "CUS", "LH5"};
  for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(c.RecognizeMethod(ids[i]), i);
  for (const char* other : {"lh5", "Non", "LH6", ""}) {
    EXPECT_THROW(c.RecognizeMethod(other), EUnrecognizedCompressionMethod) << other;
  }
}

TEST(RecognizeMethod, AsksOnRecognizeForOtherIds) {
  TKQInstCompress c;
  std::string asked;
  bool answer = false;
  c.OnRecognize = [&](const String& id, bool& recognized) {
    asked = id;
    EXPECT_FALSE(recognized);
    recognized = answer;
  };
  EXPECT_THROW(c.RecognizeMethod("ZIP"), EUnrecognizedCompressionMethod);
  EXPECT_EQ(asked, "ZIP");
  answer = true;
  EXPECT_EQ(c.RecognizeMethod("ZIP"), kMethodCustom);
}

TEST(MakeArchiveHeader, FillsTheFieldsAndKeyMarker) {
  const std::pair<int32_t, int32_t> keyToMarker[] = {{0, 0}, {7, 2}, {-7, 0}};
  for (const auto& [key, marker] : keyToMarker) {
    TKQInstCompress c;
    c.Key = key;
    ArchiveHeader h;
    c.MakeArchiveHeader(h, "LH5", 839789, 1);
    const ArchiveHeader::Bytes expected = {0x53, 0x50, 0x49, 0x53, 0x1A, 0x4C, 0x48,
                                           0x35, 0x6D, 0xD0, 0x0C, 0x00, 0x01, 0x00,
                                           0x00, 0x00, 0x00, static_cast<uint8_t>(marker),
                                           0x00, 0x00, 0x00};
    EXPECT_EQ(h.Serialize(), expected) << key;
  }
}

TEST(ReadArchiveHeader, ShortStreamGetsDefaultHeaderWithoutRecognizing) {
  TKQInstCompress c;
  bool asked = false;
  c.OnRecognize = [&](const String&, bool&) { asked = true; };
  TMemoryStream s(std::vector<uint8_t>(20, 0xEE));
  ArchiveHeader h;
  String id;
  c.ReadArchiveHeader(s, h, id);
  EXPECT_EQ(id.size(), 3u);
  EXPECT_EQ(h.Signature, kArchiveSignature);
  EXPECT_EQ(std::string(h.MethodId.begin(), h.MethodId.end()), "NON");
  EXPECT_EQ(h.TotalSize, 0);
  EXPECT_EQ(h.ArchiveType, 1);
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace kq
