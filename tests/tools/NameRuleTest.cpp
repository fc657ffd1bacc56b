// The writer, kqpack's checks of a setup file's payload and the installer
// engine judge a set of names alike: a payload that the writer makes and
// verify passes is one the engine installs, and one that the engine refuses
// neither writes nor passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/InstCompress.h"
#include "installer/core/InstallPlan.h"
#include "installer/product/ProductFile.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/archivecheck/ArchiveVerdicts.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace kq {
namespace {

struct NameSetCase {
  const char* what;
  std::vector<std::string> names;  // in the payload's code page
  bool accepted;
};

const NameSetCase kNameSets[] = {
    {"distinct names", {"a.txt", "docs\\b.txt", "docs\\c.txt"}, true},
    {"slash and backslash separate alike", {"a/b.txt", "a\\c.txt"}, true},
    {"a reserved name deeper down", {"sub\\Uninstall.exe"}, true},
    {"a file, then a folder of the same name", {"Docs", "docs\\x.txt"}, false},
    {"a folder, then a file of the same name", {"docs\\x.txt", "DOCS"}, false},
    {"a deeper folder that is a file", {"a\\b", "a\\b\\c.txt"}, false},
    {"the same name twice", {"a.txt", "a.txt"}, false},
    {"names that differ in ASCII case", {"a.txt", "A.TXT"}, false},
    {"names that differ in case beyond ASCII", {"caf\xE9.txt", "CAF\xC9.TXT"}, false},
    {"the uninstaller's name", {"uninstall.EXE"}, false},
    {"the uninstall record's name", {"Uninstall.dat"}, false},
    {"a name that climbs out", {"..\\evil.txt"}, false},
    {"a device name", {"docs\\con.txt"}, false},
};

// The names as a setup file's payload, one byte each; `strict` writes it as
// kqpack does, else without the writer's checks.
void WritePayload(TStream& out, const std::vector<std::string>& names, bool strict) {
  const uint8_t content[] = {'x'};
  WriterOptions options{.method = kMethodStored, .codePage = kPayloadCodePage};
  options.strictNames = strict;
  options.reservedNames = kReservedPayloadNames;
  ArchiveWriter writer(out, options);
  for (const std::string& name : names) writer.Add(name, content);
  writer.Finish();
}

class NameRule : public ::testing::TestWithParam<NameSetCase> {};

TEST_P(NameRule, WriterVerifyAndEngineAgree) {
  const NameSetCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // The writer of a setup file's payload.
  bool written = true;
  try {
    TMemoryStream out;
    WritePayload(out, c.names, true);
  } catch (const std::exception&) {
    written = false;
  }

  // The same names in an archive made without the writer's checks.
  TMemoryStream payload;
  WritePayload(payload, c.names, false);

  // verify's judgement of block 2.
  TKQInstCompress component;
  payload.SetPosition(0);
  const ArchiveListing listing = ListArchive(component, payload);
  const bool verified = NameProblems(listing, kPayloadCodePage, kReservedPayloadNames).empty();

  // The engine's plan.
  bool planned = true;
  try {
    // Block 1's list names the same files; the plan does not look at digests.
    std::vector<FileDigest> listed;
    for (const std::string& name : c.names) listed.push_back({{}, 1, PayloadPath(name)});
    PlanInstall(payload, listed);
  } catch (const Exception&) {
    planned = false;
  }

  EXPECT_EQ(written, c.accepted);
  EXPECT_EQ(verified, c.accepted);
  EXPECT_EQ(planned, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Sets, NameRule, ::testing::ValuesIn(kNameSets),
                         [](const auto& param) { return "Case" + std::to_string(param.index); });

}  // namespace
}  // namespace kq
