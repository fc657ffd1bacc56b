// Code signing of a built setup file, and the kqpack program run as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "SetupFileFixture.h"
#include "archive/ArchiveFormat.h"
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

// Runs a shell command quietly; returns its exit code.
int Shell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& p) {
  return "'" + p.string() + "'";
}

// A setup file signed after the build step verifies, for the plain stub and
// for the launcher with the build step's icon and version resources written
// into it; one payload byte changed breaks the signature.
TEST(SetupSigning, SignedSetupVerifiesUntilAPayloadByteChanges) {
  if (Shell("command -v openssl") != 0 || Shell("command -v osslsigncode") != 0) {
    GTEST_SKIP() << "openssl or osslsigncode not installed";
  }
  test::TempDir dir;
  dir.Write("stub.exe", test::MakePeStub());
  dir.Write("engine.exe", test::MakePeProgram());
  test::WriteText(dir.Path() / "payload" / "file.txt", std::string(3000, 'p') + "payload");
  // One 16-pixel PNG-coded icon image is enough for the resource section.
  std::vector<uint8_t> icon = {0, 0, 1, 0,  1, 0, 16, 16,   0,   0,   1,   0,    32,   0,    16,
                               0, 0, 0, 22, 0, 0, 0,  0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  icon.resize(icon.size() + 8, 0x42);
  dir.Write("product.ico", icon);

  // A throw-away self-signed code signing certificate.
  const fs::path key = dir.Path() / "key.pem", cert = dir.Path() / "cert.pem";
  ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kqpack-test "
                  "-keyout " +
                  Quote(key) + " -out " + Quote(cert)),
            0);
  const std::string verify = "osslsigncode verify -CAfile " + Quote(cert) + " -in ";

  struct Case {
    const char* what;
    fs::path stub;
    std::function<void(SetupFileOptions&)> resources;
  } cases[] = {
      {"plain stub", dir.File("stub.exe"), [](SetupFileOptions&) {}},
      {"stub with resources added", dir.File("stub.exe"),
       [&](SetupFileOptions& o) {
         o.icon = dir.File("product.ico");
         o.version.productName = "Signed";
         o.version.version = "1.0";
       }},
#ifdef KQ_WIN32_DIR
      {"the launcher as built, with resources", fs::path(KQ_WIN32_DIR) / "launcher" / "setup.exe",
       [&](SetupFileOptions& o) {
         o.icon = dir.File("product.ico");
         o.version.publisher = "ACME";
         o.level = ExecutionLevel::RequireAdministrator;
       }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(c.stub)) continue;
    SetupFileOptions options = test::SetupOptions(dir, "stub.exe", "payload");
    options.stub = c.stub;
    c.resources(options);
    BuildSetupFile(options);

    const fs::path signedSetup = dir.Path() / "signed.exe";
    fs::remove(signedSetup);
    ASSERT_EQ(Shell("osslsigncode sign -certs " + Quote(cert) + " -key " + Quote(key) + " -in " +
                    Quote(dir.File("setup.exe")) + " -out " + Quote(signedSetup)),
              0);
    EXPECT_EQ(Shell(verify + Quote(signedSetup)), 0);
    const auto accepted = test::RunKqpackWith({"verify", signedSetup.string(), "-q"});
    EXPECT_EQ(accepted.code, 0) << accepted.err;

    // One payload byte changed: the signature no longer holds.
    std::vector<uint8_t> bytes = test::ReadBytes(signedSetup);
    TMemoryStream file(bytes);
    const auto stubSize = static_cast<size_t>(SearchForMarker(file, SetupMarker()).Offset());
    ASSERT_GT(stubSize, 0u);
    const size_t block2 = stubSize + 4 + static_cast<size_t>(detail::LoadLE32(&bytes[stubSize]));
    bytes[block2 + 4 + 30] ^= 0x01;
    const std::string flipped = dir.Write("flipped.exe", bytes);
    EXPECT_NE(Shell(verify + Quote(flipped)), 0);
  }
}

TEST(KqpackProgram, ExitCodesAndNoMarkerInItsOwnImage) {
  const fs::path program = KQPACK_PROGRAM;
  EXPECT_EQ(Shell(Quote(program) + " --help"), 0);
  EXPECT_EQ(Shell(Quote(program) + " t /nonexistent/archive.kq"), 1);
  EXPECT_EQ(Shell(Quote(program) + " x"), 2);
  // A setup file must hold the marker only inside the stub, so the program
  // that builds it must not carry the text itself.
  const std::vector<uint8_t> image = test::ReadBytes(program);
  const std::string marker = std::string("KQI_") + "SIZE";
  EXPECT_EQ(std::search(image.begin(), image.end(), marker.begin(), marker.end()), image.end());
}

}  // namespace
}  // namespace kq
