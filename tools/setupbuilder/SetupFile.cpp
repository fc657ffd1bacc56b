/*
 * Makes a setup file: the launcher stub with its resources rewritten, then block 1 with the
 * installer engine and the files that go with it, then block 2 with the payload. Block 1 holds the
 * engine, its extra files, the product file with its licenses and wizard images, and a list of the
 * payload's digests. Block 2 is packed from a folder or copied from an archive that is tested
 * first. Every input is read and checked before the output is opened, and the image checksum is
 * set over the whole file. The output is committed only after the marker is read back at the
 * stub's end.
 */
#include "tools/setupbuilder/SetupFile.h"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "archive/LicenseText.h"
#include "installer/product/FileDigests.h"
#include "codecs/lzma2/Lzma2ChainDecoder.h"
#include "installer/product/ProductFile.h"
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "tools/archivecheck/EntryTests.h"
#include "tools/archivewriter/FileEntries.h"
#include "tools/hostfiles/OutputFiles.h"
#include "tools/hostfiles/TargetChecks.h"
#include "tools/lzma2writer/Lzma2ChainEncoder.h"
#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeHeaders.h"
#include "tools/peimage/PeImage.h"
#include "tools/setupbuilder/SetupImage.h"
#include "tools/setupbuilder/SetupResources.h"
#include "tools/setupbuilder/WizardImageFile.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

std::vector<IconImage> ReadIcon(const fs::path& path) {
  std::error_code ec;
  // When file_size fails, the size check is skipped and the file is read as it is.
  const auto size = fs::file_size(path, ec);
  try {
    if (!ec && size > kLargestIconFile) {
      throw EImageFormatError("the icon file is larger than " +
                              std::to_string(kLargestIconFile / (1024 * 1024)) + " MiB");
    }
    return ParseIconFile(ReadFileBytes(path));
  } catch (const EImageFormatError& e) {
    throw Exception(path.string() + ": " + e.Message());
  }
}

// The installer engine reads the payload without a key, and its names as
// Windows-1252.
void CheckProductOptions(const SetupFileOptions& options) {
  if (!options.product) return;
  // A nonzero key or a code page other than kPayloadCodePage is refused only when a product file
  // is given.
  if (options.writer.key != 0) {
    throw ESetupOptionsError(
        "--key cannot go with --product: the installer engine reads the payload without a key");
  }
  if (options.writer.codePage != kPayloadCodePage) {
    throw ESetupOptionsError(
        "--codepage cannot go with --product: the installer engine reads names as Windows-1252");
  }
}

// The product file, checked, and what it brings into block 1: itself, and
// the license it names, read into UTF-8 (or RTF as it is). A fault names the
// file and its line.
struct Product {
  ProductDescription description;
  std::vector<SourceFile> files;
  fs::path licensePath;
  LicenseText license;
  // License[<code>]= files, each under its language's entry.
  struct LanguageLicense {
    std::string entry;
    fs::path path;
    LicenseText license;
  };
  std::vector<LanguageLicense> languageLicenses;
};

// A license file beside the product file, read into UTF-8 (RTF as it is).
std::pair<fs::path, LicenseText> ReadLicense(const fs::path& productFile, std::string name,
                                             int line) {
  // Backslashes become slashes, and the name is taken relative to the product file's folder, not
  // the working directory.
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path licensePath = productFile.parent_path() / name;
  if (!fs::is_regular_file(licensePath))
    throw EProductFile(line, "the license file " + licensePath.string() + " does not exist");
  LicenseText license;
  // UTF-16 takes at most twice the bytes of the UTF-8 it becomes.
  if (fs::file_size(licensePath) > 2 * static_cast<uintmax_t>(kLargestLicense) + 2)
    license.refusal =
        "the license is larger than " + std::to_string(kLargestLicense >> 20) + " MiB";
  else
    license = DecodeLicense(ReadFileBytes(licensePath));
  if (!license.refusal.empty())
    throw EProductFile(line, licensePath.string() + ": " + license.refusal);
  return {licensePath, std::move(license)};
}

// A [Wizard] image, checked, as a file of block 1 under `entry`.
SourceFile WizardImage(const fs::path& productFile, std::string file, int line,
                       const char* entry) {
  std::replace(file.begin(), file.end(), '\\', '/');
  const fs::path path = productFile.parent_path() / file;
  if (!fs::is_regular_file(path))
    throw EProductFile(line, "the image file " + path.string() + " does not exist");
  const FileInfo info = StatPath(path);
  // The size from StatPath is checked before the file is read for WizardImageFault.
  if (info.size > kLargestWizardImage)
    throw EProductFile(line, path.string() + ": an image file is at most " +
                                 std::to_string(kLargestWizardImage >> 20) + " MiB");
  if (const std::string why = WizardImageFault(ReadFileBytes(path)); !why.empty())
    throw EProductFile(line, path.string() + ": " + why);
  return {path, entry, info};
}

[[noreturn]] void RefuseProduct(const fs::path& path, const EProductFile& e) {
  throw Exception(path.string() + ":" + std::to_string(e.Line()) + ": " + e.Reason());
}

Product ReadProduct(const fs::path& path) {
  if (StatPath(path).size > kLargestProductFile)
    throw Exception(path.string() + ": a product file is at most 1 MiB");
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  Product product;
  // The product file itself is always the first file of block 1, under kProductEntryName; wizard
  // images are appended after it.
  product.files = {{path, kProductEntryName, StatPath(path)}};
  try {
    product.description = ParseProductFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const ProductDescription& d = product.description;
    if (!d.license.empty())
      std::tie(product.licensePath, product.license) = ReadLicense(path, d.license, d.licenseLine);
    for (const ProductDescription::LanguageValue& v : d.languageValues) {
      // Only non-empty LICENSE language values bring a file, each under the entry name
      // LicenseEntryName gives its language.
      if (v.key != "LICENSE" || v.value.empty()) continue;
      auto [licensePath, license] = ReadLicense(path, v.value, v.line);
      product.languageLicenses.push_back(
          {LicenseEntryName(v.language), std::move(licensePath), std::move(license)});
    }
    if (!d.wizardImage.empty())
      product.files.push_back(
          WizardImage(path, d.wizardImage, d.wizardImageLine, kWizardImageEntryName));
    if (!d.headerImage.empty())
      product.files.push_back(
          WizardImage(path, d.headerImage, d.headerImageLine, kHeaderImageEntryName));
  } catch (const EProductFile& e) {
    RefuseProduct(path, e);
  }
  return product;
}

// The product's name, publisher and version go into the launcher's version
// details where the options give none; a version such as "2.0-rc1" gives its
// leading numbers.
void DefaultVersionDetails(const ProductDescription& product, VersionDetails& v) {
  if (v.productName.empty()) v.productName = product.name;
  if (v.publisher.empty()) v.publisher = product.publisher;
  if (!v.version.empty()) return;
  // Keeps the leading digits and dots: "2.0-rc1" gives "2.0", and "1.2." gives "1.2" once the
  // trailing dot goes. "v1" gives an empty text, which ParseVersionNumber refuses, so no number is
  // set.
  std::string number = product.version.substr(0, product.version.find_first_not_of("0123456789."));
  while (!number.empty() && number.back() == '.') number.pop_back();
  try {
    ParseVersionNumber(number);
    v.version = number;
  } catch (const EImageFormatError&) {
    // Too many parts or too large: the version details go without a number.
  }
}

// The launcher stub, checked, with the resources written into it.
std::vector<uint8_t> ReadStub(const SetupFileOptions& options, const SetupResources& resources) {
  std::vector<uint8_t> stub = ReadFileBytes(options.stub);
  try {
    // CheckStub runs again after the resources are written, since the rebuilt image has a new
    // resource section and header fields.
    CheckLauncherImage(stub, options.allowX64Stub);
    CheckStub(stub);
    stub = ApplySetupResources(stub, resources);
    CheckStub(stub);
  } catch (const ESetupImageError& e) {
    throw Exception(options.stub.string() + ": " + e.Message());
  } catch (const EImageFormatError& e) {
    throw Exception(options.stub.string() + ": " + e.Message());
  }
  return stub;
}

// The engine as it goes into block 1: a regular file that is a Windows program.
SourceFile CheckedEngine(const fs::path& path) {
  const FileInfo info = StatPath(path);
  if (info.kind != FileKind::Regular) {
    throw Exception("Cannot open file " + path.string() + ": not a file");
  }
  SystemFile file(path);
  // Only the first 64 KiB is read for the headers; for a shorter file, head shrinks to the count
  // actually read.
  std::vector<uint8_t> head(65536);
  head.resize(static_cast<size_t>(file.Read(head.data(), static_cast<int32_t>(head.size()))));
  if (!ParsePeHeaders(head)) {
    throw Exception(path.string() + ": not a Windows program (no PE image headers)");
  }
  return {path, kEngineEntryName, info};
}

SourceFiles Collect(const std::vector<fs::path>& paths, const std::string& prefix, CodePage page,
                    SetupFileEvents& events) {
  SourceFiles sources = CollectSourceFiles(paths, prefix, page);
  // Files that collection leaves out are reported through events, not treated as faults.
  for (const std::string& warning : sources.warnings) events.FileLeftOut(warning);
  return sources;
}

class PayloadTestReport : public EntryTestReport {
 public:
  explicit PayloadTestReport(SetupFileEvents& events) : events_(events) {}
  void Failure(const ListedEntry* entry, const std::string& message) override {
    events_.PayloadArchiveFailure(entry, message);
  }

 private:
  SetupFileEvents& events_;
};

// Tests an existing archive entry by entry before it goes in as is; returns
// its entry names.
struct PayloadArchiveFiles {
  std::vector<std::string> names;  // entry names
  std::vector<FileDigest> digests;
};

// Checks a payload archive as the engine will read it and lists its files
// with their digests.
PayloadArchiveFiles CheckPayloadArchive(const fs::path& path, int32_t key, CodePage page,
                                            SetupFileEvents& events) {
  SystemFile file(path);
  TKQInstCompress component;
  component.Key = key;
  Lzma2ChainDecoder chain;
  chain.Attach(component);
  const ArchiveListing listing = ListArchive(component, file);
  // A listing shorter than an archive header means the file is no archive at all; failing entries
  // are only counted and reported through events.
  if (listing.size < ArchiveHeader::kSize) {
    throw Exception(path.string() + ": not an archive (shorter than an archive header)");
  }
  PayloadTestReport report(events);
  PayloadArchiveFiles files;
  const int failed = TestListedEntries(
      component, file, listing, page, report, kReservedPayloadNames,
      [&files](const ListedEntry& entry, const Sha256Digest& digest) {
        // Each entry that passes adds its name, plus a digest recorded under its payload path with
        // its expanded size.
        files.names.push_back(entry.name);
        files.digests.push_back({digest, entry.record.ExpandedSize, PayloadPath(entry.name)});
      });
  // Any failed entry stops the build; the count is pluralised, so 3 gives "3 failures".
  if (failed != 0) {
    throw Exception(path.string() + ": " + std::to_string(failed) +
                    (failed == 1 ? " failure" : " failures") +
                    " in the payload archive; no setup file written");
  }
  return files;
}

// The digests of a payload folder's files, read before they are packed.
std::vector<FileDigest> DigestFiles(const std::vector<SourceFile>& files) {
  std::vector<FileDigest> digests;
  std::vector<uint8_t> buffer(1 << 16);
  for (const SourceFile& file : files) {
    SystemFile in(file.path);
    Sha256 hash;
    int64_t size = 0;
    // The size is the byte count actually read, so the digest list describes each file as read
    // here.
    for (int32_t n; (n = in.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;
         size += n)
      hash.Add({buffer.data(), static_cast<size_t>(n)});
    digests.push_back({hash.Finish(), size, PayloadPath(file.name)});
  }
  return digests;
}

std::vector<std::string> EntryNames(const std::vector<SourceFile>& files) {
  std::vector<std::string> names;
  for (const SourceFile& file : files) names.push_back(file.name);
  return names;
}

void AddFiles(ArchiveWriter& writer, const std::vector<SourceFile>& files,
              SetupFileEvents& events) {
  AddSourceFiles(
      writer, files, [&events](const SourceFile& file) { events.FileStarts(file); },
      [&events](const SourceFile& file) { events.FileAdded(file); });
}

// The engine carries every language's texts; a product that offers some
// (Languages=) gets an engine with the others' cleared, which block 1's
// compression then all but drops.
void AddEngine(ArchiveWriter& writer, const SourceFile& engine,
               std::span<const std::string> languages, SetupFileEvents& events) {
  if (languages.empty()) {
    AddFiles(writer, {engine}, events);
    return;
  }
  std::vector<uint8_t> image = ReadFileBytes(engine.path);
  // The engine is read whole here; a size differing from the one recorded when it was checked
  // means it changed since, and the build stops.
  if (static_cast<int64_t>(image.size()) != engine.info.size)
    throw Exception(engine.path.string() + " changed while the setup file was made");
  // Languages not in `languages` have their texts cleared in the in-memory copy only, while the
  // file's date and attributes still go with the entry.
  ClearLanguageTexts(image, languages);
  events.FileStarts(engine);
  writer.Add(engine.name, image, FileDosDateTime(engine.path), FileAttributes(engine.path));
  events.FileAdded(engine);
}

}  // namespace

SetupFileReport BuildSetupFile(const SetupFileOptions& options, SetupFileEvents& events) {
  SetupResources resources{{}, options.version, options.level};
  // The icon and the version details are settled before ReadStub, which writes both into the stub;
  // the product's details only fill fields the options left empty.
  if (options.icon) resources.icon = ReadIcon(*options.icon);
  CheckProductOptions(options);
  const CodePage page = options.writer.codePage;
  std::optional<Product> product;
  if (options.product) {
    product = ReadProduct(*options.product);
    DefaultVersionDetails(product->description, resources.version);
  }
  const std::vector<uint8_t> stub = ReadStub(options, resources);
  const SourceFile engine = CheckedEngine(options.engine);
  const SourceFiles extraSources = Collect(options.engineFiles, "Installer\\", page, events);
  std::vector<SourceFile> extras = extraSources.files;
  // A folder payload is packed into block 2; anything else is taken as an archive, tested now and
  // copied unchanged later.
  const bool payloadIsFolder = StatPath(options.payload).kind == FileKind::Folder;
  SourceFiles payloadSources;
  std::vector<std::string> payloadNames;
  std::vector<FileDigest> payloadDigests;
  if (payloadIsFolder) {
    payloadSources = Collect({options.payload / "."}, {}, page, events);
    payloadNames = EntryNames(payloadSources.files);
  } else {
    PayloadArchiveFiles files = CheckPayloadArchive(options.payload, options.writer.key, page, events);
    payloadNames = std::move(files.names);
    payloadDigests = std::move(files.digests);
  }
  std::vector<fs::path> productPaths;
  if (product) {
    try {
      // The product's targets are checked against the payload's entry names, and a refusal names
      // the product file and its line.
      CheckProductTargets(product->description, payloadNames);
    } catch (const EProductFile& e) {
      RefuseProduct(*options.product, e);
    }
    // Product files go in front of the other extras, so block 1 holds the engine, then the product
    // file and its images, then the engine files.
    extras.insert(extras.begin(), product->files.begin(), product->files.end());
    for (const SourceFile& file : product->files) productPaths.push_back(file.path);
    if (!product->licensePath.empty()) productPaths.push_back(product->licensePath);
  }
  if (payloadNames.empty() && !options.allowEmptyPayload) {
    throw Exception(options.payload.string() +
                    ": the payload holds no files; give --allow-empty to build a setup file "
                    "that installs nothing");
  }
  const std::vector<SourceFile>& payloadFiles = payloadSources.files;

  // Every file read goes into this list so the output can be refused when it is one of them; a
  // folder payload's files come in through AddInputs.
  CommandInputs inputs{{options.stub, options.engine}, {}};
  if (!payloadIsFolder) inputs.files.push_back(options.payload);
  if (options.icon) inputs.files.push_back(*options.icon);
  AddInputs(inputs, extraSources);
  AddInputs(inputs, payloadSources);
  inputs.files.insert(inputs.files.end(), productPaths.begin(), productPaths.end());
  RefuseTargetAmongInputs(options.output, inputs);
  RefuseForeignTarget(
      options.output, options.replaceOtherFile, "a setup file",
      [](SystemFile& file) { return SearchForMarker(file, SetupMarker()).Offset() >= 1; });
  std::vector<SourceFile> engineFiles = {engine};
  engineFiles.insert(engineFiles.end(), extras.begin(), extras.end());
  // Both file lists are checked against the archive limits before the output is opened.
  CheckSourceFileLimits(engineFiles);
  CheckSourceFileLimits(payloadFiles);

  AtomicOutputFile output(options.output);
  TStream& out = output.Stream();
  // Each block, and the setup file as a whole, holds at most 2 GiB - 1 bytes.
  auto blockLimit = [&out] {
    // Evaluated as each block starts, so block 2 gets at most what the stub and block 1 left of
    // the whole file's limit, capped at kLargestArchive.
    return std::min<int64_t>(kLargestArchive, kLargestSetupSize - out.Position());
  };
  std::vector<SourceFile> everything = engineFiles;
  everything.insert(everything.end(), payloadFiles.begin(), payloadFiles.end());
  events.PackingStarts(TotalFileSize(everything));
  WriteStub(out, stub);

  SetupFileReport report;
  BlockFrame block1(out);
  {
    // The launcher expands block 1 without a key.
    WriterOptions engineOptions = options.writer;
    // The launcher reads block 1 with its built-in methods only. With LZMA2
    // in block 2 the levels change nothing there, so block 1, small (the
    // engine and its files), takes LH5's smallest level.
    if (engineOptions.method == kMethodCustom) {
      engineOptions.method = kMethodLh5;
      engineOptions.level = kSmallestLevel;
    }
    engineOptions.key = 0;
    engineOptions.scramble = false;
    engineOptions.sizeLimit = blockLimit();
    ArchiveWriter writer(out, engineOptions);
    AddEngine(writer, engine,
              product ? std::span<const std::string>(product->description.languages)
                      : std::span<const std::string>(),
              events);
    AddFiles(writer, extras, events);
    if (product && !product->licensePath.empty()) {
      const std::string& text = product->license.text;
      writer.Add(kLicenseEntryName, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                 FileDosDateTime(product->licensePath));
    }
    if (product) {
      for (const Product::LanguageLicense& l : product->languageLicenses) {
        const std::string& text = l.license.text;
        writer.Add(l.entry, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                   FileDosDateTime(l.path));
      }
    }
    // Folder digests are taken here because their list is block 1's last entry; an archive's
    // digests were gathered while it was tested.
    if (payloadIsFolder) payloadDigests = DigestFiles(payloadFiles);
    const std::string list = FormatFileDigests(payloadDigests);
    writer.Add(kFileDigestsEntryName, {reinterpret_cast<const uint8_t*>(list.data()), list.size()});
    writer.Finish();
  }
  report.block1Length = block1.Close();

  BlockFrame block2(out);
  if (payloadIsFolder) {
    WriterOptions payloadOptions = options.writer;
    payloadOptions.sizeLimit = blockLimit();
    payloadOptions.reservedNames = kReservedPayloadNames;
    payloadOptions.lzma2Dictionary = Lzma2DictionaryFor(TotalFileSize(payloadFiles));
    ArchiveWriter writer(out, payloadOptions);
    AddFiles(writer, payloadFiles, events);
    writer.Finish();
  } else {
    SystemFile archive(options.payload);
    // An archive payload is copied byte for byte, without the size limit the packed blocks get.
    out.CopyFrom(archive, archive.Size());
  }
  report.block2Length = block2.Close();
  events.PackingEnds();
  // The checksum is set after both blocks are written, so it covers the payload too.
  UpdateImageChecksum(out);

  // Read the result back as the launcher will before it replaces anything.
  const int64_t size = out.Position();
  // Checked again here because a copied archive was never capped by blockLimit.
  if (size > kLargestSetupSize) throw Exception("the setup file would exceed 2 GiB - 1 bytes");
  const MarkerSearch search = SearchForMarker(out, SetupMarker());
  // The marker must be found exactly where the stub ends, as the launcher looks for it; otherwise
  // the output is never committed.
  if (search.Offset() != static_cast<int32_t>(stub.size())) {
    throw Exception(options.output.string() +
                    ": the launcher would not find the payload: " + DescribeMarkerSearch(search));
  }
  output.Commit();
  report.stubSize = stub.size();
  report.block1Entries = 2 + extras.size();  // the engine, the extras, the list of files
  if (product) {
    // Each language's license.
    report.block1Entries += product->languageLicenses.size();
    // Language license lines are gathered first; the main license's line is then put in front of
    // them.
    for (const Product::LanguageLicense& l : product->languageLicenses) {
      report.license += (report.license.empty() ? "" : "\n") + l.path.string() + ": " +
                        LicenseEncodingName(l.license.encoding) +
                        (l.license.encoding == LicenseEncoding::Rtf ? ", stored as it is"
                                                                    : ", stored as UTF-8");
    }
  }
  if (product && !product->licensePath.empty()) {
    // The main license has its own entry, kLicenseEntryName, counted apart from the language
    // licenses.
    ++report.block1Entries;
    report.license = product->licensePath.string() + ": " +
                     LicenseEncodingName(product->license.encoding) +
                     (product->license.encoding == LicenseEncoding::Rtf ? ", stored as it is"
                                                                        : ", stored as UTF-8") +
                     (report.license.empty() ? "" : "\n" + report.license);
  }
  // An archive payload's entry count stays at its default, since block 2 is copied rather than
  // written entry by entry.
  if (payloadIsFolder) report.block2Entries = payloadFiles.size();
  return report;
}

SetupFileReport BuildSetupFile(const SetupFileOptions& options) {
  SetupFileEvents quiet;
  return BuildSetupFile(options, quiet);
}

}  // namespace kq
