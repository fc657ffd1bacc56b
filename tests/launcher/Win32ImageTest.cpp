// The built setup.exe as a file: one marker constant, a 32-bit GUI image that
// imports only system DLLs, and its size budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/launcher/SetupLayout.h"
#include "tests/support/ExternalTool.h"

namespace kq::testing {
namespace {

const std::string kSetupPath = std::string(KQ_WIN32_DIR) + "/launcher/setup.exe";

uint32_t Load16(const Bytes& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
uint32_t Load32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(detail::LoadLE32(&b.at(at)));
}

// The headers of a PE image that the checks below need.
struct PeImage {
  explicit PeImage(Bytes bytes) : file(std::move(bytes)) {
    pe = Load32(file, 0x3C);
    optional = pe + 24;
    sections = optional + Load16(file, pe + 20);
    sectionCount = Load16(file, pe + 6);
  }
  uint32_t Machine() const { return Load16(file, pe + 4); }
  uint32_t OptionalMagic() const { return Load16(file, optional); }
  uint32_t Subsystem() const { return Load16(file, optional + 68); }
  uint32_t EntryPoint() const { return Load32(file, optional + 16); }

  struct Section {
    std::string name;
    uint32_t rva, virtualSize, rawAt, characteristics;
  };
  std::vector<Section> Sections() const {
    std::vector<Section> list;
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const size_t s = sections + 40 * i;
      std::string name(reinterpret_cast<const char*>(&file.at(s)), 8);
      name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
      list.push_back({name, Load32(file, s + 12), Load32(file, s + 8), Load32(file, s + 20),
                      Load32(file, s + 36)});
    }
    return list;
  }

  size_t FileOffset(uint32_t rva) const {
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const size_t s = sections + 40 * i;
      const uint32_t start = Load32(file, s + 12);
      if (rva >= start && rva < start + Load32(file, s + 16))
        return rva - start + Load32(file, s + 20);
    }
    throw std::out_of_range("address outside every section");
  }

  std::set<std::string> ImportedDlls() const {
    std::set<std::string> names;
    for (size_t d = FileOffset(Load32(file, optional + 96 + 8));; d += 20) {
      const uint32_t nameRva = Load32(file, d + 12);
      if (nameRva == 0) break;
      std::string name(reinterpret_cast<const char*>(&file.at(FileOffset(nameRva))));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      names.insert(name);
    }
    return names;
  }

  Bytes file;
  size_t pe, optional, sections;
  uint32_t sectionCount;
};

TEST(Win32Image, HoldsTheMarkerConstantOnceWithItsPlaceholder) {
  const Bytes image = ReadFileBytes(kSetupPath);
  const std::string marker = "KQI_SIZE";
  std::vector<size_t> found;
  for (auto it = image.begin();
       (it = std::search(it, image.end(), marker.begin(), marker.end())) != image.end(); ++it)
    found.push_back(static_cast<size_t>(it - image.begin()));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(image.at(found[0] + 8), 'X');
}

TEST(Win32Image, IsA32BitGuiProgramThatImportsOnlySystemDlls) {
  const PeImage image(ReadFileBytes(kSetupPath));
  EXPECT_EQ(image.Machine(), 0x14Cu);        // i386
  EXPECT_EQ(image.OptionalMagic(), 0x10Bu);  // PE32
  EXPECT_EQ(image.Subsystem(), 2u);          // Windows GUI
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll",
                                        "advapi32.dll"};
  for (const std::string& dll : image.ImportedDlls()) EXPECT_TRUE(system.count(dll)) << dll;
}

// The manifest keeps the system's installer detection from asking for
// administrator rights and declares the systems the launcher was made for; it
// names no dependency (such as the common controls), since the launcher opens
// no window. The default version information names the product.
TEST(Win32Image, CarriesAManifestAndVersionInformation) {
  if (!test::HaveTool("wrestool")) GTEST_SKIP() << "icoutils (wrestool) not installed";
  std::vector<uint8_t> listing;
  ASSERT_EQ(test::RunCommand("wrestool -l " + test::ShellQuote(kSetupPath), &listing), 0);
  const std::string list(listing.begin(), listing.end());
  EXPECT_NE(list.find("--type=24 --name=1 "), std::string::npos) << list;
  EXPECT_NE(list.find("--type=16 --name=1 "), std::string::npos) << list;
  EXPECT_EQ(list.find("--type=3 "), std::string::npos) << "no icon until the build step adds one";

  std::vector<uint8_t> manifestBytes;
  ASSERT_EQ(test::RunCommand("wrestool -x --raw --type=24 " + test::ShellQuote(kSetupPath),
                             &manifestBytes),
            0);
  const std::string manifest(manifestBytes.begin(), manifestBytes.end());
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
            std::string::npos);
  for (const char* windows : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",     // 7
                              "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",     // 8
                              "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",     // 8.1
                              "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // 10 and 11
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + windows + "\"/>"),
              std::string::npos)
        << windows;
  }
  EXPECT_EQ(manifest.find("<dependency"), std::string::npos);

  std::vector<uint8_t> version;
  ASSERT_EQ(
      test::RunCommand("wrestool -x --raw --type=16 " + test::ShellQuote(kSetupPath), &version), 0);
  std::vector<uint8_t> productName;
  for (char c : std::string("KQInstall"))
    productName.insert(productName.end(), {static_cast<uint8_t>(c), 0});
  EXPECT_NE(std::search(version.begin(), version.end(), productName.begin(), productName.end()),
            version.end());
}

// The image starts at its own entry (no C runtime start-up object), which
// must lie in code.
TEST(Win32Image, EntryPointLiesInCode) {
  const PeImage image(ReadFileBytes(kSetupPath));
  const uint32_t entry = image.EntryPoint();
  bool inCode = false;
  for (const auto& s : image.Sections()) {
    const bool executable = (s.characteristics & 0x20000000) != 0;
    if (executable && entry >= s.rva && entry < s.rva + s.virtualSize) inCode = true;
  }
  EXPECT_TRUE(inCode) << std::hex << entry;
}

TEST(Win32Image, StaysWithinItsSizeBudget) {
  EXPECT_LE(ReadFileBytes(kSetupPath).size(), 40u * 1024u);
}

// The launcher is built without C++ exceptions. A new call that needs the
// runtime's exception support (an allocation that throws std::bad_alloc, a
// library error helper) would bring it back, unnoticed but for the size, and
// with it errors that end the process without the error report.
TEST(Win32Image, CarriesNoExceptionSupport) {
  const Bytes map = ReadFileBytes(std::string(KQ_WIN32_DIR) + "/launcher/setup.map");
  const std::string text(map.begin(), map.end());
  for (const char* part : {"unwind-dw2", "eh_throw.o", "eh_personality.o", "eh_alloc.o"})
    EXPECT_EQ(text.find(part), std::string::npos) << part;
}

// The engine runs from the temporary folder, where anyone may leave a DLL.
// What it imports is loaded before its first instruction, while the search
// still starts in its own folder. shell32.dll would bring shcore.dll and
// more from there (the DLL test under Wine saw it), so the engine loads it
// itself, from the system folder, when needed; a new import is judged the
// same way before it joins this list.
TEST(Win32Image, EngineImportsOnlyDllsThatCannotBePlanted) {
  const PeImage image(ReadFileBytes(std::string(KQ_WIN32_DIR) + "/installer/win32/KQInstall.exe"));
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                         "advapi32.dll", "ole32.dll",  "msvcrt.dll",
                                         "comctl32.dll", "bcrypt.dll"};
  for (const std::string& dll : image.ImportedDlls()) EXPECT_TRUE(allowed.count(dll)) << dll;
}

// The installer engine with its windows travels in every setup file. The
// budget leaves room for what it must do (its own DLL search, the checks of
// its log and options, the hand-back of the program to start, the journal on
// disk and its replay, the digests of block 2's files, a wizard without dead
// ends that reads any license, the LZMA2 decoder of block 2, registry values
// with their rollback and the record vouched for by its key, 64-bit
// products, the programs the install and the uninstall run, one wizard per
// product, the author's texts and images decoded and scaled by WIC, the
// readme and the details list, file types, the copy that removes the
// engine's file when it ends, paths judged with links followed, the tasks,
// the programs in use, the languages with their chooser and mirrored
// layout, the tables of all twelve languages, about 70 KiB of them), not for
// carelessness.
TEST(Win32Image, EngineStaysUnder480KiB) {
  const std::string enginePath = std::string(KQ_WIN32_DIR) + "/installer/win32/KQInstall.exe";
  EXPECT_LT(ReadFileBytes(enginePath).size(), 480u * 1024u);
}

}  // namespace
}  // namespace kq::testing
