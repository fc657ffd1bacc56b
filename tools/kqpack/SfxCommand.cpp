// The build step: stub, block 1 (the installer engine), block 2 (the payload).
#include <algorithm>
#include <filesystem>

#include "installer/product/ProductFile.h"
#include "runtime/FileStream.h"
#include "tools/kqpack/ArchiveReading.h"
#include "tools/kqpack/Commands.h"
#include "tools/kqpack/InstalledData.h"
#include "tools/kqpack/ProgressBar.h"
#include "tools/kqpack/SfxResources.h"
#include "tools/kqpack/Streams.h"
#include "tools/writer/ArchiveWriter.h"
#include "tools/writer/FileSources.h"
#include "tools/writer/PeBytes.h"
#include "tools/writer/PeImage.h"
#include "tools/writer/SetupImage.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

// The option's value, or else what `fallback` finds.
fs::path ValueOr(const ParsedArgs& parsed, const std::string& option, fs::path (*fallback)()) {
  const auto value = parsed.Value(option);
  return value ? fs::path(*value) : fallback();
}

std::string RequiredValue(const ParsedArgs& parsed, const std::string& option) {
  auto value = parsed.Value(option);
  if (!value) throw EUsage("option '" + option + "' is required");
  return *value;
}

// Checks that an existing archive reads as one before it goes in as is;
// returns its entry names.
std::vector<std::string> CheckPayloadArchive(const fs::path& path) {
  TFileStream file(path.string(), FileMode::OpenReadExclusive);
  TKQInstCompress component;
  const ArchiveListing listing = ListArchive(component, file);
  if (listing.size < ArchiveHeader::kSize) {
    throw Exception(path.string() + ": not an archive (shorter than an archive header)");
  }
  if (listing.walkEnd != listing.size) {
    throw Exception(path.string() + ": " + std::to_string(listing.size - listing.walkEnd) +
                    " bytes after the last entry would never be reached by a reader");
  }
  std::vector<std::string> names;
  for (const ListedEntry& entry : listing.entries) names.push_back(entry.name);
  return names;
}

// The product file and the license it names, checked and ready for block 1;
// a fault names the file and its line, and nothing is written.
std::vector<SourceFile> ProductFiles(const fs::path& productPath,
                                     const std::vector<std::string>& payloadNames) {
  const std::vector<uint8_t> bytes = ReadFileBytes(productPath);
  std::vector<SourceFile> files = {{productPath, kProductEntryName}};
  try {
    const ProductDescription product = ParseProductFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    CheckProductTargets(product, payloadNames);
    if (!product.license.empty()) {
      std::string license = product.license;
      for (char& c : license) c = c == '\\' ? '/' : c;
      const fs::path licensePath = productPath.parent_path() / license;
      if (!fs::is_regular_file(licensePath))
        throw EProductFile(product.licenseLine,
                           "the license file " + licensePath.string() + " does not exist");
      files.push_back({licensePath, kLicenseEntryName});
    }
  } catch (const EProductFile& e) {
    throw Exception(productPath.string() + ":" + std::to_string(e.Line()) + ": " + e.Reason());
  }
  return files;
}

std::vector<std::string> EntryNames(const std::vector<SourceFile>& files) {
  std::vector<std::string> names;
  for (const SourceFile& file : files) names.push_back(file.name);
  return names;
}

}  // namespace

int SfxCommand(const Args& args, Console& console) {
  std::vector<OptionSpec> specs = WriterOptionSpecs({kHelpOption,
                                                     kQuietOption,
                                                     {{"--stub"}, true},
                                                     {{"--engine"}, true},
                                                     {{"--engine-file"}, true, true},
                                                     {{"--payload"}, true},
                                                     {{"--product"}, true},
                                                     {{"-o", "--output"}, true}});
  specs.insert(specs.end(), kSetupResourceOptions.begin(), kSetupResourceOptions.end());
  const ParsedArgs parsed(args, specs);
  if (!parsed.Positional().empty()) {
    throw EUsage("unexpected argument '" + parsed.Positional().front() + "'");
  }
  const fs::path payloadPath = RequiredValue(parsed, "--payload");
  const fs::path target = RequiredValue(parsed, "-o");
  const fs::path stubPath = ValueOr(parsed, "--stub", InstalledStub);
  const fs::path enginePath = ValueOr(parsed, "--engine", InstalledEngine);
  const bool quiet = parsed.Has("-q");
  const WriterOptions payloadOptions = ParseWriterOptions(parsed, console);
  // The launcher expands block 1 without a key.
  WriterOptions engineOptions = payloadOptions;
  engineOptions.key = 0;
  engineOptions.scramble = false;

  const SetupResources resources = ParseSetupResourceOptions(parsed);

  std::vector<uint8_t> stub = ReadFileBytes(stubPath);
  try {
    CheckStub(stub);
    stub = ApplySetupResources(stub, resources);
    CheckStub(stub);
  } catch (const EArchiveWriteError& e) {
    throw Exception(stubPath.string() + ": " + e.Message());
  } catch (const EImageFormatError& e) {
    throw Exception(stubPath.string() + ": " + e.Message());
  }
  if (!fs::is_regular_file(enginePath)) {
    throw Exception("Cannot open file " + enginePath.string() + ": not a file");
  }
  std::vector<fs::path> extraPaths;
  for (const std::string& extra : parsed.Values("--engine-file")) extraPaths.emplace_back(extra);
  std::vector<SourceFile> extras = CollectSourceFiles(extraPaths, "Installer\\");
  const bool payloadIsFolder = fs::is_directory(payloadPath);
  std::vector<SourceFile> payloadFiles;
  std::vector<std::string> payloadNames;
  if (payloadIsFolder) {
    payloadFiles = CollectSourceFiles({payloadPath / "."});
    payloadNames = EntryNames(payloadFiles);
  } else {
    payloadNames = CheckPayloadArchive(payloadPath);
  }
  if (auto product = parsed.Value("--product")) {
    if (payloadOptions.key != 0) {
      throw EUsage(
          "--key cannot go with --product: the installer engine reads the payload "
          "without a key");
    }
    const std::vector<SourceFile> productFiles = ProductFiles(*product, payloadNames);
    extras.insert(extras.begin(), productFiles.begin(), productFiles.end());
  }

  std::vector<SourceFile> engineFiles = {{enginePath, kEngineEntryName}};
  engineFiles.insert(engineFiles.end(), extras.begin(), extras.end());
  CheckSourceFileLimits(engineFiles);
  CheckSourceFileLimits(payloadFiles);

  AtomicOutputFile output(target);
  TStream& out = output.Stream();
  // Each block, and the setup file as a whole, holds at most 2 GiB - 1 bytes.
  auto blockLimit = [&out] {
    return std::min<int64_t>(kLargestArchive, kLargestSetupSize - out.Position());
  };
  std::vector<SourceFile> everything = {{enginePath, kEngineEntryName}};
  everything.insert(everything.end(), extras.begin(), extras.end());
  everything.insert(everything.end(), payloadFiles.begin(), payloadFiles.end());
  ProgressBar bar(console.err, console.terminal && !quiet, TotalFileSize(everything));
  WriteStub(out, stub);

  BlockFrame block1(out);
  {
    engineOptions.sizeLimit = blockLimit();
    ArchiveWriter writer(out, engineOptions);
    AddWithProgress(writer, {{enginePath, kEngineEntryName}}, bar);
    AddWithProgress(writer, extras, bar);
    writer.Finish();
  }
  const int32_t length1 = block1.Close();

  BlockFrame block2(out);
  if (payloadIsFolder) {
    WriterOptions options = payloadOptions;
    options.sizeLimit = blockLimit();
    ArchiveWriter writer(out, options);
    AddWithProgress(writer, payloadFiles, bar);
    writer.Finish();
  } else {
    TFileStream archive(payloadPath.string(), FileMode::OpenReadExclusive);
    out.CopyFrom(archive, archive.Size());
  }
  const int32_t length2 = block2.Close();
  bar.Clear();
  UpdateImageChecksum(out);

  // Read the result back as the launcher will before it replaces anything.
  const int64_t size = out.Position();
  if (size > kLargestSetupSize) throw Exception("the setup file would exceed 2 GiB - 1 bytes");
  const MarkerSearch search = SearchForMarker(out, SetupMarker());
  if (search.Offset() != static_cast<int32_t>(stub.size())) {
    throw Exception(target.string() +
                    ": the launcher would not find the payload: " + DescribeMarkerSearch(search));
  }
  output.Commit();
  if (!quiet) {
    console.out << target.string() << ": stub " << stub.size() << " bytes, block 1 " << length1
                << " bytes (" << 1 + extras.size() << " entries), block 2 " << length2 << " bytes";
    if (payloadIsFolder) console.out << " (" << payloadFiles.size() << " entries)";
    console.out << "\n";
  }
  return kExitOk;
}

}  // namespace kq
