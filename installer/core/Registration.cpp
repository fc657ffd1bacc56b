#include "installer/core/Registration.h"

#include <algorithm>

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {
namespace {

std::string Quoted(const std::string& path) {
  return Join({"\"", path, "\""});
}

}  // namespace

std::string ProductFolder(InstallerPlatform& platform, const ProductDescription& product) {
  switch (product.folder.base) {
    case FolderBase::UserPrograms:
      return JoinPath(platform.KnownFolderPath(KnownFolder::UserPrograms), product.folder.path);
    case FolderBase::ProgramFiles:
      return JoinPath(platform.KnownFolderPath(product.x64 ? KnownFolder::ProgramFiles
                                                           : KnownFolder::ProgramFiles32),
                      product.folder.path);
    case FolderBase::ProgramFiles32:
      return JoinPath(platform.KnownFolderPath(KnownFolder::ProgramFiles32), product.folder.path);
    case FolderBase::Absolute:
      break;
  }
  return product.folder.path;
}

std::string StartMenuFolder(InstallerPlatform& platform, InstallScope scope) {
  return platform.KnownFolderPath(scope == InstallScope::User
                                      ? KnownFolder::UserStartMenuPrograms
                                      : KnownFolder::CommonStartMenuPrograms);
}

std::string DesktopFolder(InstallerPlatform& platform, InstallScope scope) {
  return platform.KnownFolderPath(scope == InstallScope::User ? KnownFolder::UserDesktop
                                                              : KnownFolder::CommonDesktop);
}

bool InShortcutPlace(InstallerPlatform& platform, InstallScope scope, const std::string& link) {
  return IsInside(link, StartMenuFolder(platform, scope)) ||
         IsInside(link, DesktopFolder(platform, scope));
}

RegistryValueName PathValueName(InstallScope scope, bool x64) {
  if (scope == InstallScope::User) return {{RegistryHive::CurrentUser, x64, "Environment"}, "Path"};
  return {{RegistryHive::LocalMachine, x64,
           "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
          "Path"};
}

std::string ReadOwnFile(InstallerPlatform& platform, const std::string& path) {
  const std::unique_ptr<TStream> file = platform.OpenForReading(path);
  std::string text(static_cast<size_t>(std::min<int64_t>(file->Size(), int64_t{1} << 24)), '\0');
  file->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

UninstallRecord ReadRecordFile(InstallerPlatform& platform, const std::string& path,
                               std::optional<std::string> digest) {
  const std::string text = ReadOwnFile(platform, path);
  UninstallRecord record = ParseUninstallRecord(text);
  if (!digest) {
    const auto values = platform.ReadUninstallKey(record.scope, record.x64, record.id);
    if (const std::string* held = values ? TextValue(*values, kRecordDigestValue) : nullptr)
      digest = *held;
  }
  if (!digest || *digest != UninstallRecordDigest(text))
    RaiseInstallError({"The uninstall information of ", record.name, " is damaged (", path,
                       " is not the one its Uninstall key names), so it cannot tell what to "
                       "remove. Install the product again, then uninstall it."});
  return record;
}

UninstallRecord ReadUninstallRecord(InstallerPlatform& platform, const std::string& folder) {
  return ReadRecordFile(platform, JoinPath(folder, kUninstallRecordName), std::nullopt);
}

const std::string* TextValue(const RegistryValues& values, std::string_view name) {
  for (const RegistryValue& v : values) {
    const auto* text = std::get_if<std::string>(&v.data);
    if (text && v.name == name) return text;
  }
  return nullptr;
}

std::string PreviousDigestText(uint32_t process, std::string_view digest) {
  return Join({std::to_string(process), " ", digest});
}

std::string DigestBeforeRun(const RegistryValues& current, std::string_view process) {
  const std::string* previous = TextValue(current, kPreviousDigestValue);
  if (previous && previous->starts_with(Join({process, " "})))
    return previous->substr(process.size() + 1);
  const std::string* digest = TextValue(current, kRecordDigestValue);
  return digest ? *digest : std::string();
}

std::string KeyInstallLocation(InstallerPlatform& platform, InstallScope scope, bool x64,
                               const std::string& id) {
  if (const auto values = platform.ReadUninstallKey(scope, x64, id)) {
    const std::string* location = TextValue(*values, "InstallLocation");
    if (location && !BadFolderPathReason(*location)) return *location;
  }
  return {};
}

std::optional<UninstallRecord> FindEarlierInstall(InstallerPlatform& platform,
                                                  const ProductDescription& product,
                                                  const std::string& folder, InstallLog& log) {
  std::vector<std::string> places;
  if (std::string keyFolder = KeyInstallLocation(platform, product.scope, product.x64, product.id);
      !keyFolder.empty())
    places.push_back(std::move(keyFolder));
  places.push_back(folder);
  for (const std::string& place : places) {
    if (platform.Kind(JoinPath(place, kUninstallRecordName)) != PathKind::File) continue;
    try {
      UninstallRecord record = ReadUninstallRecord(platform, place);
      if (SameFileName(record.id, product.id) && record.scope == product.scope &&
          SameFileName(record.folder, place))
        return record;
      log.Line(Join({"the uninstall record in ", place, " belongs to another product"}));
    } catch (const Exception& e) {
      log.Line(Join({"ignoring the uninstall record in ", place, ": ", e.Message()}));
    }
  }
  return std::nullopt;
}

std::string UninstallCommand(const std::string& folder) {
  return Quoted(JoinPath(folder, kUninstallerName));
}

RegistryValues UninstallKeyValues(const ProductDescription& product, const std::string& folder,
                                  uint64_t installedBytes) {
  const std::string uninstaller = UninstallCommand(folder);
  // Added one by one: a list written out would build every value twice.
  RegistryValues values;
  const auto add = [&](const char* name, std::variant<std::string, uint32_t> data) {
    values.push_back({name, std::move(data)});
  };
  add("DisplayName", product.name);
  add("DisplayVersion", product.version);
  add("Publisher", product.publisher);
  add("InstallLocation", folder);
  add("UninstallString", uninstaller);
  add("QuietUninstallString", Join({uninstaller, " /S"}));
  add("EstimatedSize", static_cast<uint32_t>((installedBytes + 1023) / 1024));
  add("NoModify", uint32_t{1});
  add("NoRepair", uint32_t{1});
  if (!product.url.empty()) add("URLInfoAbout", product.url);
  if (!product.run.empty()) add("DisplayIcon", JoinPath(folder, product.run));
  return values;
}

RegistryValueName ProductRegistryValue(const ProductDescription& product,
                                       const RegistrySpec& entry) {
  return {{entry.hive, product.x64, entry.key}, entry.name};
}

RegistryData ProductRegistryData(const ProductDescription& product, const RegistrySpec& entry,
                                 const std::string& folder) {
  if (!IsRegistryText(entry.type)) return {entry.type, entry.data};
  return {entry.type, FillPlaceholders(entry.data, {{"{app}", folder},
                                                    {"{version}", product.version},
                                                    {"{name}", product.name}})};
}

int RunProductProgram(InstallerPlatform& platform, InstallLog& log, const RunSpec& entry,
                      const std::string& folder, const std::string& name,
                      const std::string& version) {
  const std::string path = JoinPath(folder, entry.program);
  const std::string temp = platform.TemporaryFolder();
  std::string arguments;
  for (const std::string& a : entry.arguments) {
    const std::string filled = FillPlaceholders(
        a, {{"{app}", folder}, {"{tmp}", temp}, {"{version}", version}, {"{name}", name}});
    arguments += Join({" ", QuoteArgument(filled)});
  }
  log.Line(Join({"running ", path, arguments}));
  const int code = platform.RunProgram(path, QuoteArgument(path) + arguments, entry.show);
  log.Line(Join({LastPart(path), " ended with exit code ", std::to_string(code)}));
  return code;
}

std::vector<RegistryKeyPath> ProductRegistryKeys(const ProductDescription& product) {
  std::vector<RegistryKeyPath> keys;
  for (const RegistrySpec& entry : product.registry)
    keys.push_back(ProductRegistryValue(product, entry).key);
  if (FindTask(product, Task::Path)) keys.push_back(PathValueName(product.scope, product.x64).key);
  return keys;
}

std::vector<RegistryKeyPath> RecordRegistryKeys(const UninstallRecord& record) {
  std::vector<RegistryKeyPath> keys = record.registryKeys;
  for (const RegistryValueName& v : record.registryValues) keys.push_back(v.key);
  if (!record.pathEntry.empty()) keys.push_back(PathValueName(record.scope, record.x64).key);
  return keys;
}

bool TouchesFileTypes(const std::vector<RegistryValueName>& values) {
  constexpr std::string_view kClasses = "Software\\Classes\\";
  return std::any_of(values.begin(), values.end(), [&](const RegistryValueName& v) {
    return v.key.path.size() > kClasses.size() &&
           EqualsIgnoringAsciiCase(std::string_view(v.key.path).substr(0, kClasses.size()),
                                   kClasses);
  });
}

void RemoveEmptyKeys(InstallerPlatform& platform, const std::vector<RegistryKeyPath>& keys,
                     InstallLog& log) {
  const auto depth = [](const RegistryKeyPath& k) {
    return static_cast<size_t>(std::count(k.path.begin(), k.path.end(), '\\'));
  };
  size_t deepest = 0;
  for (const RegistryKeyPath& key : keys) deepest = std::max(deepest, depth(key));
  for (size_t level = deepest + 1; level-- > 0;) {
    for (const RegistryKeyPath& key : keys) {
      if (depth(key) == level && platform.KeyExists(key) && platform.DeleteEmptyKey(key))
        log.Line(Join({"removed the registry key ", RegistryKeyText(key)}));
    }
  }
}

}  // namespace kq
