// The build step: stub, block 1 (the installer engine), block 2 (the payload).
#include <algorithm>
#include <filesystem>
#include <optional>

#include "installer/product/ProductFile.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/archivewriter/FileEntries.h"
#include "tools/hostfiles/OutputFiles.h"
#include "tools/hostfiles/TargetChecks.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/kqpack/Commands.h"
#include "tools/kqpack/InstalledData.h"
#include "tools/kqpack/ProgressBar.h"
#include "tools/kqpack/SfxResources.h"
#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeHeaders.h"
#include "tools/peimage/PeImage.h"
#include "tools/peimage/VersionInfo.h"
#include "tools/setupbuilder/SetupImage.h"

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

// Tests an existing archive entry by entry before it goes in as is; returns
// its entry names.
std::vector<std::string> CheckPayloadArchive(const fs::path& path, int32_t key, CodePage page,
                                             Console& console) {
  SystemFile file(path);
  TKQInstCompress component;
  component.Key = key;
  const ArchiveListing listing = ListArchive(component, file);
  if (listing.size < ArchiveHeader::kSize) {
    throw Exception(path.string() + ": not an archive (shorter than an archive header)");
  }
  const int failed =
      TestArchiveEntries(component, file, listing, path.string(), true, page, console);
  if (failed != 0) {
    throw Exception(path.string() + ": " + std::to_string(failed) +
                    (failed == 1 ? " failure" : " failures") +
                    " in the payload archive; no setup file written");
  }
  std::vector<std::string> names;
  for (const ListedEntry& entry : listing.entries) names.push_back(entry.name);
  return names;
}

// Checks that the engine is a Windows program at all.
void CheckEngineImage(const fs::path& path) {
  SystemFile file(path);
  std::vector<uint8_t> head(65536);
  head.resize(static_cast<size_t>(file.Read(head.data(), static_cast<int32_t>(head.size()))));
  if (!ParsePeHeaders(head)) {
    throw Exception(path.string() + ": not a Windows program (no PE image headers)");
  }
}

// The product file, checked, and the files it brings into block 1: itself
// and the license it names. A fault names the file and its line.
struct Product {
  ProductDescription description;
  std::vector<SourceFile> files;
};

[[noreturn]] void RefuseProduct(const fs::path& path, const EProductFile& e) {
  throw Exception(path.string() + ":" + std::to_string(e.Line()) + ": " + e.Reason());
}

Product ReadProduct(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  Product product;
  product.files = {{path, kProductEntryName, StatPath(path)}};
  try {
    product.description = ParseProductFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const ProductDescription& d = product.description;
    if (!d.license.empty()) {
      std::string license = d.license;
      std::replace(license.begin(), license.end(), '\\', '/');
      const fs::path licensePath = path.parent_path() / license;
      if (!fs::is_regular_file(licensePath))
        throw EProductFile(d.licenseLine,
                           "the license file " + licensePath.string() + " does not exist");
      product.files.push_back({licensePath, kLicenseEntryName, StatPath(licensePath)});
    }
  } catch (const EProductFile& e) {
    RefuseProduct(path, e);
  }
  return product;
}

// The product's name, publisher and version go into the launcher's version
// details where no option gives them; a version such as "2.0-rc1" gives its
// leading numbers.
void DefaultVersionDetails(const ProductDescription& product, VersionDetails& v) {
  if (v.productName.empty()) v.productName = product.name;
  if (v.publisher.empty()) v.publisher = product.publisher;
  if (!v.version.empty()) return;
  std::string number = product.version.substr(0, product.version.find_first_not_of("0123456789."));
  while (!number.empty() && number.back() == '.') number.pop_back();
  try {
    ParseVersionNumber(number);
    v.version = number;
  } catch (const EImageFormatError&) {
    // Too many parts or too large: the version details go without a number.
  }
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
                                                     {{"-o", "--output"}, true},
                                                     {{"--product"}, true},
                                                     kForceOption,
                                                     {{"--allow-empty"}},
                                                     {{"--x64-stub"}}});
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

  SetupResources resources = ParseSetupResourceOptions(parsed);
  std::optional<Product> product;
  if (auto productPath = parsed.Value("--product")) {
    if (payloadOptions.key != 0) {
      throw EUsage(
          "--key cannot go with --product: the installer engine reads the payload "
          "without a key");
    }
    if (payloadOptions.codePage != CodePage::Windows1252) {
      throw EUsage(
          "--codepage cannot go with --product: the installer engine reads names as "
          "Windows-1252");
    }
    product = ReadProduct(*productPath);
    DefaultVersionDetails(product->description, resources.version);
  }

  std::vector<uint8_t> stub = ReadFileBytes(stubPath);
  try {
    CheckLauncherImage(stub, parsed.Has("--x64-stub"));
    CheckStub(stub);
    stub = ApplySetupResources(stub, resources);
    CheckStub(stub);
  } catch (const ESetupImageError& e) {
    throw Exception(stubPath.string() + ": " + e.Message());
  } catch (const EImageFormatError& e) {
    throw Exception(stubPath.string() + ": " + e.Message());
  }
  const FileInfo engineInfo = StatPath(enginePath);
  if (engineInfo.kind != FileKind::Regular) {
    throw Exception("Cannot open file " + enginePath.string() + ": not a file");
  }
  CheckEngineImage(enginePath);
  const SourceFile engine{enginePath, kEngineEntryName, engineInfo};
  std::vector<fs::path> extraPaths;
  for (const std::string& extra : parsed.Values("--engine-file")) extraPaths.emplace_back(extra);
  const SourceFiles extraSources =
      CollectReporting(extraPaths, "Installer\\", payloadOptions.codePage, console);
  std::vector<SourceFile> extras = extraSources.files;
  const bool payloadIsFolder = StatPath(payloadPath).kind == FileKind::Folder;
  SourceFiles payloadSources;
  std::vector<std::string> payloadNames;
  if (payloadIsFolder) {
    payloadSources = CollectReporting({payloadPath / "."}, {}, payloadOptions.codePage, console);
    payloadNames = EntryNames(payloadSources.files);
  } else {
    payloadNames =
        CheckPayloadArchive(payloadPath, payloadOptions.key, payloadOptions.codePage, console);
  }
  std::vector<fs::path> productPaths;
  if (product) {
    try {
      CheckProductTargets(product->description, payloadNames);
    } catch (const EProductFile& e) {
      RefuseProduct(*parsed.Value("--product"), e);
    }
    extras.insert(extras.begin(), product->files.begin(), product->files.end());
    for (const SourceFile& file : product->files) productPaths.push_back(file.path);
  }
  if (payloadNames.empty() && !parsed.Has("--allow-empty")) {
    throw Exception(payloadPath.string() +
                    ": the payload holds no files; give --allow-empty to build a setup file "
                    "that installs nothing");
  }
  const std::vector<SourceFile>& payloadFiles = payloadSources.files;

  CommandInputs inputs{{stubPath, enginePath}, {}};
  if (!payloadIsFolder) inputs.files.push_back(payloadPath);
  if (auto icon = parsed.Value("--icon")) inputs.files.emplace_back(*icon);
  AddInputs(inputs, extraSources);
  AddInputs(inputs, payloadSources);
  inputs.files.insert(inputs.files.end(), productPaths.begin(), productPaths.end());
  RefuseTargetAmongInputs(target, inputs);
  RefuseForeignTarget(target, parsed.Has("--force"), "a setup file", [](SystemFile& file) {
    return SearchForMarker(file, SetupMarker()).Offset() >= 1;
  });
  std::vector<SourceFile> engineFiles = {engine};
  engineFiles.insert(engineFiles.end(), extras.begin(), extras.end());
  CheckSourceFileLimits(engineFiles);
  CheckSourceFileLimits(payloadFiles);

  AtomicOutputFile output(target);
  TStream& out = output.Stream();
  // Each block, and the setup file as a whole, holds at most 2 GiB - 1 bytes.
  auto blockLimit = [&out] {
    return std::min<int64_t>(kLargestArchive, kLargestSetupSize - out.Position());
  };
  std::vector<SourceFile> everything = {engine};
  everything.insert(everything.end(), extras.begin(), extras.end());
  everything.insert(everything.end(), payloadFiles.begin(), payloadFiles.end());
  ProgressBar bar(console.err, console.terminal && !quiet, TotalFileSize(everything));
  WriteStub(out, stub);

  BlockFrame block1(out);
  {
    engineOptions.sizeLimit = blockLimit();
    ArchiveWriter writer(out, engineOptions);
    AddWithProgress(writer, {engine}, bar);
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
    SystemFile archive(payloadPath);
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
