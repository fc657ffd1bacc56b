// Setup files built for the tests through BuildSetupFile, from files in a
// test's folder.
#pragma once

#include <exception>
#include <string>

#include "../common/TempDir.h"
#include "tools/setupbuilder/SetupFile.h"

namespace kq::test {

// Options that build `output` from `stub`, "engine.exe" and `payload` in the
// folder, packed with RLE.
inline SetupFileOptions SetupOptions(const TempDir& dir, const std::string& stub,
                                     const std::string& payload,
                                     const std::string& output = "setup.exe") {
  SetupFileOptions options;
  options.stub = dir.File(stub);
  options.engine = dir.File("engine.exe");
  options.payload = dir.File(payload);
  options.output = dir.File(output);
  options.writer.method = kMethodRle;
  return options;
}

// Why the build was refused; empty when it was not.
inline std::string BuildRefusal(const SetupFileOptions& options) {
  try {
    BuildSetupFile(options);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace kq::test
