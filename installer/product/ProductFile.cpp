#include "installer/product/ProductFile.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "archive/CodePages.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {
namespace {

enum class Section {
  Product,
  Install,
  Shortcuts,
  Registry,
  FileTypes,
  Run,
  UninstallRun,
  Wizard,
  Tasks,
  None
};
constexpr std::array<std::string_view, 9> kSectionNames = {"Product",      "Install",   "Shortcuts",
                                                           "Registry",     "FileTypes", "Run",
                                                           "UninstallRun", "Wizard",    "Tasks"};
constexpr size_t kLongestValue = 1024;

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text before a comment: ';' at the start or after a blank.
std::string_view WithoutComment(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t'))
      return text.substr(0, i);
  }
  return text;
}

// Raises EProductFile with the parts as the reason: one call in place of
// many throw sites keeps the engine small.
[[noreturn]] void Refuse(int line, std::initializer_list<std::string_view> parts) {
  throw EProductFile(line, Join(parts));
}

std::string Quoted(std::string_view text) {
  return Join({"\"", text, "\""});
}

struct Placeholder {
  std::string_view text;
  FolderBase base;
};
constexpr Placeholder kPlaceholders[] = {{"{userprograms}", FolderBase::UserPrograms},
                                         {"{programfiles}", FolderBase::ProgramFiles},
                                         {"{programfiles32}", FolderBase::ProgramFiles32}};

// Reads the Folder value: a placeholder with a path below it, or a whole path.
InstallFolderSpec ParseFolder(std::string_view value, int line) {
  const std::string text = WithBackslashes(value);
  if (text.front() == '{') {
    const size_t close = text.find('}');
    const std::string_view placeholder =
        std::string_view(text).substr(0, close == std::string::npos ? text.size() : close + 1);
    for (const Placeholder& p : kPlaceholders) {
      if (!EqualsIgnoringAsciiCase(placeholder, p.text)) continue;
      const std::string below = text.substr(placeholder.size());
      if (below.size() < 2 || below.front() != '\\')
        Refuse(line,
               {"Folder needs a folder name after ", p.text, ", as in ", p.text, "\\Sample App"});
      if (const char* why = BadRelativePathReason(below.substr(1)))
        Refuse(line, {"Folder ", Quoted(value), ": ", why});
      return {p.base, below.substr(1)};
    }
    Refuse(line, {"unknown placeholder ", Quoted(placeholder),
                  " in Folder; use {userprograms}, {programfiles} or {programfiles32}"});
  }
  if (text.find('{') != std::string::npos)
    Refuse(line, {"a placeholder stands only at the start of Folder"});
  if (!IsAbsolutePath(text))
    Refuse(line, {"Folder must start with {userprograms}, {programfiles} or a drive "
                  "such as C:\\"});
  if (const char* why = BadFolderPathReason(text))
    Refuse(line, {"Folder ", Quoted(value), ": ", why});
  return {FolderBase::Absolute, text};
}

class Parser {
 public:
  ProductDescription Parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (const size_t bad = FindInvalidUtf8(text); bad != std::string_view::npos) {
      int line = 1;
      for (size_t i = 0; i < bad; ++i) line += text[i] == '\n';
      Refuse(line, {"the file is not UTF-8 text; save it as UTF-8"});
    }
    int number = 0;
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      ReadLine(++number, line);
      start = end + 1;
    }
    Finish(number);
    return std::move(product_);
  }

 private:
  void ReadLine(int line, std::string_view raw) {
    const std::string_view text = Trim(raw);
    if (text.empty() || text.front() == ';' || text.front() == '#') return;
    if (text.front() == '[') return OpenSection(line, text);
    if (section_ == Section::None)
      Refuse(line, {"a key before the first section; start with [Product]"});
    if (section_ == Section::Run || section_ == Section::UninstallRun) {
      const std::string_view command = Trim(WithoutComment(text));
      if (command.size() > kLongestValue || HoldsControlCharacter(command))
        Refuse(line, {"a program line is at most ", std::to_string(kLongestValue),
                      " bytes, without control characters"});
      (section_ == Section::Run ? product_.runs : product_.uninstallRuns)
          .push_back(ParseRunLine(command, line));
      return;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
      Refuse(line, {"expected a section such as [Product], a Key=value line or a "
                    "comment starting with ;"});
    const std::string_view key = Trim(text.substr(0, equals));
    const std::string_view value = Trim(WithoutComment(text.substr(equals + 1)));
    if (key.empty()) Refuse(line, {"a line with no key before ="});
    if (value.size() > kLongestValue)
      Refuse(line, {"the value is longer than ", std::to_string(kLongestValue), " bytes"});
    for (char c : value) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        Refuse(line, {"the value holds a control character"});
    }
    const std::string where = Join({"[", kSectionNames[static_cast<size_t>(section_)], "]"});
    const std::string seenKey =
        where +
        (section_ == Section::Shortcuts ? FoldFileName(WithBackslashes(key)) : FoldAscii(key));
    const auto at = std::find_if(seen_.begin(), seen_.end(),
                                 [&](const auto& seen) { return seen.first == seenKey; });
    if (at != seen_.end())
      Refuse(line, {Quoted(key), " appears twice in ", where, " (first on line ",
                    std::to_string(at->second), ")"});
    seen_.emplace_back(seenKey, line);
    if (section_ == Section::Shortcuts) return AddShortcut(line, key, value);
    if (section_ == Section::Registry) return AddRegistryValue(line, key, value);
    if (section_ == Section::FileTypes) return AddFileType(line, key, value);
    if (section_ == Section::Tasks) return AddTask(line, key, value);
    SetKey(line, where, key, value);
  }

  void OpenSection(int line, std::string_view text) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || !Trim(WithoutComment(text.substr(close + 1))).empty())
      Refuse(line, {"a section line is a name in brackets, such as [Product]"});
    const std::string_view name = Trim(text.substr(1, close - 1));
    for (size_t i = 0; i < kSectionNames.size(); ++i) {
      if (!EqualsIgnoringAsciiCase(name, kSectionNames[i])) continue;
      if (sectionLines_[i] != 0)
        Refuse(line, {"section [", kSectionNames[i], "] appears twice (first on line ",
                      std::to_string(sectionLines_[i]), ")"});
      sectionLines_[i] = line;
      section_ = static_cast<Section>(i);
      return;
    }
    Refuse(line, {"unknown section [", name,
                  "]; the sections are [Product], [Install], [Shortcuts], [Registry], "
                  "[FileTypes], [Tasks], [Run], [UninstallRun] and [Wizard]"});
  }

  void SetKey(int line, const std::string& where, std::string_view key, std::string_view value) {
    if (key.find('[') != std::string_view::npos) return SetLanguageValue(line, where, key, value);
    const std::string k = FoldAscii(key);
    ProductDescription& p = product_;
    if (section_ == Section::Product) {
      if (k == "NAME") return Required(line, key, value, p.name, nameLine_);
      if (k == "LANGUAGES") return SetLanguages(line, value);
      if (k == "VERSION") {
        Required(line, key, value, p.version, versionLine_);
        if (value.front() < '0' || value.front() > '9')
          Refuse(line, {"Version must start with a digit, as in 1.2.3"});
        return;
      }
      if (k == "PUBLISHER") return Required(line, key, value, p.publisher, publisherLine_);
      if (k == "URL") {
        CheckUrl(line, value);
        p.url = value;
        return;
      }
      if (k == "LICENSE") {
        CheckLicense(line, value);
        p.license = value;
        p.licenseLine = line;
        return;
      }
      if (k == "ID") {
        if (const char* why = value.empty() ? nullptr : BadNamePartReason(value))
          Refuse(line, {"Id ", Quoted(value), ": ", why});
        p.id = value;
        idLine_ = line;
        return;
      }
    } else if (section_ == Section::Install) {
      if (k == "SCOPE") {
        if (EqualsIgnoringAsciiCase(value, "user")) {
          p.scope = InstallScope::User;
        } else if (EqualsIgnoringAsciiCase(value, "machine")) {
          p.scope = InstallScope::Machine;
        } else {
          Refuse(line, {"Scope is user or machine, not ", Quoted(value)});
        }
        return;
      }
      if (k == "FOLDER") {
        if (value.empty()) return;
        p.folder = ParseFolder(value, line);
        folderLine_ = line;
        return;
      }
      if (k == "ARCHITECTURE") {
        p.x64 = EqualsIgnoringAsciiCase(value, "x64");
        if (!p.x64 && !EqualsIgnoringAsciiCase(value, "x86"))
          Refuse(line, {"Architecture is x86 or x64, not ", Quoted(value)});
        return;
      }
      if (k == "MINWINDOWS") {
        const size_t dot = value.find('.');
        uint32_t parts[2] = {0, 0};
        const std::string_view texts[2] = {
            value.substr(0, dot), dot == std::string_view::npos ? "" : value.substr(dot + 1)};
        for (int i = 0; i < 2; ++i) {
          bool digits = !texts[i].empty() && texts[i].size() <= 3;
          for (const char c : texts[i]) {
            digits = digits && c >= '0' && c <= '9';
            parts[i] = parts[i] * 10 + static_cast<uint32_t>(c - '0');
          }
          if (!digits)
            Refuse(line, {"MinWindows is a Windows version, major.minor, as in 10.0 (Windows 10) "
                          "or 6.1 (Windows 7), not ",
                          Quoted(value)});
        }
        p.minWindows = {parts[0], parts[1]};
        return;
      }
      if (k == "RUN") return InstalledFile(line, "Run", value, p.run, p.runLine);
      if (k == "README") return InstalledFile(line, "Readme", value, p.readme, p.readmeLine);
      if (k == "PATHFOLDER") {
        if (const char* why = value.empty() ? nullptr : BadRelativePathReason(value))
          Refuse(line, {"PathFolder ", Quoted(value), ": ", why,
                        "; name a folder relative to the install folder, as in bin"});
        p.pathFolder = WithBackslashes(value);
        pathFolderLine_ = line;
        return;
      }
    } else if (section_ == Section::Wizard) {
      if (k == "IMAGE") return ImageFile(line, "Image", value, p.wizardImage, p.wizardImageLine);
      if (k == "HEADERIMAGE")
        return ImageFile(line, "HeaderImage", value, p.headerImage, p.headerImageLine);
      if (k == "WELCOMETEXT") return PageText(line, value, p.welcomeText, welcomeLine_);
      if (k == "FINISHTEXT") return PageText(line, value, p.finishText, finishLine_);
    }
    Refuse(line, {"unknown key ", Quoted(key), " in ", where});
  }

  static void CheckUrl(int line, std::string_view value) {
    const std::string folded = FoldAscii(value);
    const size_t scheme = folded.starts_with("HTTPS://")  ? 8
                          : folded.starts_with("HTTP://") ? 7
                                                          : 0;
    if (!value.empty() && (scheme == 0 || value.size() == scheme ||
                           value.find_first_of(" \t") != std::string_view::npos))
      Refuse(line, {"URL must be a web address starting with https:// or http://"});
  }

  static void CheckLicense(int line, std::string_view value) {
    if (const char* why = value.empty() ? nullptr : BadRelativePathReason(value))
      Refuse(line, {"License ", Quoted(value), ": ", why,
                    "; name a text file beside the product file"});
  }

  // Languages=en,de,...: codes the engine has tables for, each once.
  void SetLanguages(int line, std::string_view value) {
    for (size_t start = 0; start <= value.size();) {
      const size_t comma = std::min(value.find(',', start), value.size());
      const std::string_view code = Trim(value.substr(start, comma - start));
      const LanguageInfo* language = FindLanguage(code);
      if (!language) Refuse(line, {"Languages: unknown language ", Quoted(code), KnownCodes()});
      if (std::find(product_.languages.begin(), product_.languages.end(), language->code) !=
          product_.languages.end())
        Refuse(line, {"Languages names ", language->code, " twice"});
      product_.languages.emplace_back(language->code);
      start = comma + 1;
    }
    languagesLine_ = line;
  }

  static std::string KnownCodes() {
    std::string text = "; the languages are";
    for (const LanguageInfo& language : KnownLanguages())
      text += Join({&language == KnownLanguages().data() ? " " : ", ", language.code});
    return text;
  }

  // The language of Key[<code>] (a key that holds a '['); refuses an
  // unknown code.
  static const LanguageInfo& LanguageOfKey(int line, std::string_view key) {
    const size_t open = key.find('[');
    const LanguageInfo* language =
        key.back() == ']' ? FindLanguage(key.substr(open + 1, key.size() - open - 2)) : nullptr;
    if (!language)
      Refuse(line, {"unknown language in ", Quoted(key), "; write Key[code]=, as in Name[de]=",
                    KnownCodes()});
    return *language;
  }

  // Key[<code>]=value: a text key's value in one language.
  void SetLanguageValue(int line, const std::string& where, std::string_view key,
                        std::string_view value) {
    const LanguageInfo* language = &LanguageOfKey(line, key);
    const size_t open = key.find('[');
    const std::string k = FoldAscii(Trim(key.substr(0, open)));
    const bool product = section_ == Section::Product &&
                         (k == "NAME" || k == "PUBLISHER" || k == "URL" || k == "LICENSE");
    const bool wizard = section_ == Section::Wizard && (k == "WELCOMETEXT" || k == "FINISHTEXT");
    if (!product && !wizard)
      Refuse(line, {Quoted(key), " in ", where,
                    ": only Name, Publisher, URL, License and [Wizard] WelcomeText and "
                    "FinishText take a value per language"});
    if ((k == "NAME" || k == "PUBLISHER") && value.empty())
      Refuse(line, {key, " must not be empty"});
    if (k == "URL") CheckUrl(line, value);
    if (k == "LICENSE") CheckLicense(line, value);
    product_.languageValues.push_back({std::string(language->code), k, std::string(value), line});
  }

  static void InstalledFile(int line, std::string_view key, std::string_view value,
                            std::string& field, int& fieldLine) {
    if (const char* why = value.empty() ? nullptr : BadRelativePathReason(value))
      Refuse(line, {key, " ", Quoted(value), ": ", why,
                    "; name an installed file relative to the install folder"});
    field = WithBackslashes(value);
    fieldLine = line;
  }

  static void ImageFile(int line, std::string_view key, std::string_view value, std::string& field,
                        int& fieldLine) {
    if (const char* why = value.empty() ? nullptr : BadRelativePathReason(value))
      Refuse(line, {key, " ", Quoted(value), ": ", why,
                    "; name a BMP or PNG file beside the product file"});
    field = value;
    fieldLine = line;
  }

  // Kept as written; the placeholders are filled once the [Product] keys
  // are known (see FillPlaceholders).
  static void PageText(int line, std::string_view value, std::string& field, int& fieldLine) {
    field = value;
    fieldLine = line;
  }

  // "\n" is a line break; {name}, {version} and {publisher} are the
  // product's; any other "{" is refused, as in Folder.
  void FillPlaceholders(std::string& text, int line, std::string_view name,
                        std::string_view publisher) const {
    const std::pair<std::string_view, std::string_view> known[] = {
        {"\\n", "\n"}, {"{name}", name}, {"{version}", product_.version}, {"{publisher}", publisher}};
    std::string out;
    std::string_view rest = text;
    for (size_t at; (at = rest.find_first_of("\\{")) != std::string_view::npos;) {
      out += rest.substr(0, at);
      rest.remove_prefix(at);
      const size_t close = rest.front() == '\\' ? 1 : rest.find('}');
      const std::string_view part = rest.substr(0, close == rest.npos ? close : close + 1);
      const auto* match = std::find_if(std::begin(known), std::end(known), [&](const auto& k) {
        return EqualsIgnoringAsciiCase(part, k.first);
      });
      if (match != std::end(known)) {
        out += match->second;
      } else if (part.front() == '{') {
        Refuse(line, {"unknown placeholder ", Quoted(part),
                      "; the texts know {name}, {version} and {publisher}"});
      } else {
        out += '\\';  // a backslash before anything but n stays
        rest.remove_prefix(1);
        continue;
      }
      rest.remove_prefix(part.size());
    }
    out += rest;
    text = std::move(out);
  }

  static void Required(int line, std::string_view key, std::string_view value, std::string& field,
                       int& fieldLine) {
    if (value.empty()) Refuse(line, {key, " must not be empty"});
    field = value;
    fieldLine = line;
  }

  void AddShortcut(int line, std::string_view name, std::string_view target) {
    if (const char* why = BadRelativePathReason(name))
      Refuse(line, {"shortcut name ", Quoted(name), ": ", why});
    if (target.empty()) Refuse(line, {"shortcut ", Quoted(name), " names no file"});
    if (const char* why = BadRelativePathReason(target))
      Refuse(line, {"shortcut target ", Quoted(target), ": ", why,
                    "; name an installed file relative to the install folder"});
    product_.shortcuts.push_back({WithBackslashes(name), WithBackslashes(target), line});
  }

  // .ext = <description> | <installed program> [| <icon file>[,<index>]]
  void AddFileType(int line, std::string_view extension, std::string_view value) {
    FileTypeSpec type;
    type.line = line;
    if (extension.size() < 2 || extension.front() != '.' || extension.size() > 32 ||
        std::any_of(extension.begin() + 1, extension.end(), [](char c) {
          return static_cast<unsigned char>(c) <= ' ' || c == '.' || c == '\\' || c == '/' ||
                 c == '"' || c == '*' || c == '?' || c == '|' || c == ':' || c == '<' || c == '>';
        }))
      Refuse(line, {"a file type is an extension such as .txt (a dot, then up to 31 letters "
                    "or digits), not ", Quoted(extension)});
    // Explorer's extensions ignore case; the registry's key names do too.
    for (const char c : extension) type.extension += c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
      const size_t bar = value.find('|', start);
      parts.push_back(Trim(value.substr(start, bar - start)));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[1].empty())
      Refuse(line, {"a file type is written .ext = description | installed program "
                    "[| icon file[,index]], as in .sample = Sample Document | bin\\app.exe"});
    type.description = parts[0];
    type.program = WithBackslashes(parts[1]);
    if (const char* why = BadRelativePathReason(type.program))
      Refuse(line, {"the file type's program ", Quoted(parts[1]), ": ", why,
                    "; name an installed file relative to the install folder"});
    type.icon = type.program;
    if (parts.size() == 3) {
      std::string_view icon = parts[2];
      if (const size_t comma = icon.rfind(','); comma != std::string_view::npos) {
        std::string_view index = Trim(icon.substr(comma + 1));
        const bool negative = index.starts_with('-');
        if (negative) index.remove_prefix(1);
        if (index.empty() || index.size() > 5 ||
            !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
          Refuse(line, {"the icon's index after the comma is a number, as in app.exe,1 "
                        "(negative: a resource id)"});
        for (const char c : index) type.iconIndex = type.iconIndex * 10 + (c - '0');
        if (negative) type.iconIndex = -type.iconIndex;
        icon = Trim(icon.substr(0, comma));
      }
      type.icon = WithBackslashes(icon);
      if (const char* why = BadRelativePathReason(type.icon))
        Refuse(line, {"the file type's icon ", Quoted(icon), ": ", why,
                      "; name an installed file relative to the install folder"});
    }
    product_.fileTypes.push_back(std::move(type));
  }

  // <task> = <label> | checked|unchecked, or <task> = checked|unchecked
  // for the label of the language the wizard speaks; <task>[<code>] =
  // <label> in one language.
  void AddTask(int line, std::string_view key, std::string_view value) {
    const size_t open = key.find('[');
    const std::string_view name = Trim(key.substr(0, open));
    const std::optional<Task> task = TaskNamed(name);
    if (!task) Refuse(line, {"unknown task ", Quoted(name), "; [Tasks] offers desktop and path"});
    if (open != std::string_view::npos) {
      const LanguageInfo& language = LanguageOfKey(line, key);
      if (value.empty() || value.find('|') != std::string_view::npos)
        Refuse(line, {Quoted(key), " takes a label alone; checked or unchecked goes on the ",
                      name, " = line"});
      product_.languageValues.push_back(
          {std::string(language.code), FoldAscii(name), std::string(value), line});
      return;
    }
    const size_t bar = value.rfind('|');
    const std::string_view label = bar == std::string_view::npos ? "" : Trim(value.substr(0, bar));
    const std::string_view state = Trim(bar == std::string_view::npos ? value : value.substr(bar + 1));
    const bool checked = EqualsIgnoringAsciiCase(state, "checked");
    if ((bar != std::string_view::npos && label.empty()) ||
        (!checked && !EqualsIgnoringAsciiCase(state, "unchecked")))
      Refuse(line, {"a task is written name = label | checked (or unchecked), as in "
                    "desktop = Create a &desktop shortcut | checked, or name = checked for "
                    "the label in the wizard's language"});
    product_.tasks.push_back({*task, std::string(label), checked, line});
  }

  // A file type's registration as [Registry] values, so that it is written,
  // journaled, recorded, upgraded and removed as they are: the ProgID
  // <Id><ext> with its description, icon and open command, the ProgID in
  // the extension's OpenWithProgids, and the extension's default program
  // only where none is set.
  void AddFileTypeValues(const FileTypeSpec& type) {
    const RegistryHive hive = product_.scope == InstallScope::User ? RegistryHive::CurrentUser
                                                                   : RegistryHive::LocalMachine;
    const std::string progId = FileTypeProgId(product_, type);
    const std::string classes = "Software\\Classes\\";
    const auto add = [&](std::string key, std::string name, std::string data, bool ifUnset) {
      RegistrySpec value;
      value.hive = hive;
      value.key = std::move(key);
      value.name = std::move(name);
      value.data = std::move(data);
      value.line = type.line;
      value.onlyWhereUnset = ifUnset;
      if (const char* why = BadRegistryKeyReason(value.key))
        Refuse(type.line, {"the file type's key ", Quoted(value.key), ": ", why});
      product_.registry.push_back(std::move(value));
    };
    add(classes + progId, "", type.description, false);
    add(Join({classes, progId, "\\DefaultIcon"}), "",
        Join({"{app}\\", type.icon, ",", std::to_string(type.iconIndex)}), false);
    add(Join({classes, progId, "\\shell\\open\\command"}), "",
        Join({"\"{app}\\", type.program, "\" \"%1\""}), false);
    add(Join({classes, type.extension, "\\OpenWithProgids"}), progId, "", false);
    add(classes + type.extension, "", progId, true);
  }

  // <ROOT>\<key>\<value name> = <type>:<data>
  void AddRegistryValue(int line, std::string_view left, std::string_view right) {
    RegistrySpec entry;
    entry.line = line;
    const size_t rootEnd = left.find('\\');
    const size_t nameStart = left.rfind('\\');
    if (rootEnd == std::string_view::npos || rootEnd == nameStart)
      Refuse(line, {"a registry value is written ROOT\\key\\name = type:data, as in "
                    "HKA\\Software\\Example\\Path = sz:{app}"});
    const std::string_view root = left.substr(0, rootEnd);
    bool scopeHive = false;
    if (EqualsIgnoringAsciiCase(root, "HKLM")) {
      entry.hive = RegistryHive::LocalMachine;
    } else if (EqualsIgnoringAsciiCase(root, "HKA")) {
      scopeHive = true;
    } else if (!EqualsIgnoringAsciiCase(root, "HKCU")) {
      Refuse(line, {"unknown registry root ", Quoted(root), "; use HKCU, HKLM or HKA"});
    }
    entry.key = left.substr(rootEnd + 1, nameStart - rootEnd - 1);
    if (const char* why = BadRegistryKeyReason(entry.key))
      Refuse(line, {"registry key ", Quoted(entry.key), ": ", why});
    const std::string_view name = left.substr(nameStart + 1);
    if (name.empty() || HoldsControlCharacter(name))
      Refuse(line, {"the registry value needs a name without control characters after the "
                    "last \\ (@ for the key's default value)"});
    if (name != "@") entry.name = name;

    const size_t colon = right.find(':');
    const std::string_view type = Trim(right.substr(0, colon));
    std::string_view data = colon == std::string_view::npos ? "" : right.substr(colon + 1);
    static constexpr std::pair<std::string_view, uint32_t> kTypes[] = {{"sz", kRegSz},
                                                                       {"expandsz", kRegExpandSz},
                                                                       {"dword", kRegDword},
                                                                       {"qword", kRegQword},
                                                                       {"multisz", kRegMultiSz}};
    const auto known = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) {
      return EqualsIgnoringAsciiCase(type, t.first);
    });
    if (colon == std::string_view::npos || known == std::end(kTypes))
      Refuse(line, {"the registry value's data is type:data, the type sz, expandsz, dword, "
                    "qword or multisz, as in dword:1"});
    entry.type = known->second;
    if (entry.type == kRegDword || entry.type == kRegQword) {
      const bool dword = entry.type == kRegDword;
      data = Trim(data);
      const bool hex = data.size() > 2 && (data.starts_with("0x") || data.starts_with("0X"));
      if (hex) data.remove_prefix(2);
      const uint64_t limit = dword ? UINT32_MAX : UINT64_MAX;
      const uint64_t base = hex ? 16 : 10;
      uint64_t number = 0;
      bool fits = !data.empty();
      for (const char c : data) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : !hex                 ? -1
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) Refuse(line, {Quoted(data), " is not a number (decimal, or hex after 0x)"});
        fits = fits && number <= (limit - static_cast<uint64_t>(digit)) / base;
        number = number * base + static_cast<uint64_t>(digit);
      }
      if (!fits)
        Refuse(line, {"a ", known->first, " is a number from 0 to ", std::to_string(limit)});
      for (int i = 0; i < (dword ? 4 : 8); ++i) entry.data += static_cast<char>(number >> (8 * i));
    } else if (entry.type == kRegMultiSz) {
      // The parts are separated by \0; an empty part would end the list early.
      for (size_t start = 0; start < data.size();) {
        const size_t end = std::min(data.find("\\0", start), data.size());
        if (end == start) Refuse(line, {"multisz data holds an empty part"});
        entry.data += data.substr(start, end - start);
        entry.data += '\0';
        start = end + 2;
        if (start == data.size()) Refuse(line, {"multisz data holds an empty part"});
      }
    } else {
      entry.data = data;
    }
    if (scopeHive) scopeHives_.push_back(product_.registry.size());
    product_.registry.push_back(std::move(entry));
  }

  void Finish(int lastLine) {
    ProductDescription& p = product_;
    const int productLine = sectionLines_[static_cast<size_t>(Section::Product)];
    if (productLine == 0) Refuse(lastLine, {"the file has no [Product] section"});
    const std::pair<const char*, int> required[] = {
        {"Name", nameLine_}, {"Version", versionLine_}, {"Publisher", publisherLine_}};
    for (const auto& [key, found] : required) {
      if (found == 0) Refuse(productLine, {"[Product] has no ", key, "= (required)"});
    }
    if (folderLine_ == 0) {
      if (const char* why = BadNamePartReason(p.name))
        Refuse(nameLine_, {"Name ", Quoted(p.name), " cannot name the install folder (", why,
                           "); give Folder="});
      p.folder = {
          p.scope == InstallScope::User ? FolderBase::UserPrograms : FolderBase::ProgramFiles,
          p.name};
    } else if (p.folder.base == FolderBase::UserPrograms && p.scope == InstallScope::Machine) {
      Refuse(folderLine_, {"{userprograms} is a per-user folder; a Scope=machine "
                           "install goes below {programfiles}"});
    } else if ((p.folder.base == FolderBase::ProgramFiles ||
                p.folder.base == FolderBase::ProgramFiles32) &&
               p.scope == InstallScope::User) {
      Refuse(folderLine_, {"{programfiles} needs administrator rights; a Scope=user "
                           "install goes below {userprograms} (or set Scope=machine)"});
    }
    if (idLine_ == 0) {
      if (const char* why = BadNamePartReason(p.name))
        Refuse(nameLine_,
               {"Name ", Quoted(p.name), " cannot name the Uninstall key (", why, "); give Id="});
      p.id = p.name;
    }
    for (const size_t i : scopeHives_)
      p.registry[i].hive =
          p.scope == InstallScope::User ? RegistryHive::CurrentUser : RegistryHive::LocalMachine;
    for (const RegistrySpec& r : p.registry) {
      if (r.hive == RegistryHive::LocalMachine && p.scope == InstallScope::User)
        Refuse(r.line, {"HKLM is every user's and needs administrator rights; a Scope=user "
                        "product writes to HKCU (or HKA, its own hive)"});
    }
    for (const FileTypeSpec& type : p.fileTypes) AddFileTypeValues(type);
    const TaskSpec* path = FindTask(p, Task::Path);
    if (path && p.pathFolder.empty())
      Refuse(path->line, {"the path task needs the folder it adds to PATH: give [Install] "
                          "PathFolder=, as in PathFolder=bin"});
    if (!path && !p.pathFolder.empty())
      Refuse(pathFolderLine_, {"PathFolder is the folder the path task adds to PATH; add "
                               "path = <label> | unchecked to [Tasks]"});
    if (const TaskSpec* desktop = FindTask(p, Task::Desktop); desktop && p.shortcuts.empty())
      Refuse(desktop->line, {"the desktop task makes a desktop shortcut for each [Shortcuts] "
                             "entry, and there is none"});
    FinishLanguageValues();
    FillPlaceholders(p.welcomeText, welcomeLine_, p.name, p.publisher);
    FillPlaceholders(p.finishText, finishLine_, p.name, p.publisher);
  }

  // Each language's values lie among Languages=; its texts get its name and
  // publisher, and a language with a name of its own but no text of its own
  // gets the common text with its name.
  void FinishLanguageValues() {
    ProductDescription& p = product_;
    std::vector<ProductDescription::LanguageValue> added;
    for (const auto& v : p.languageValues) {
      if (!p.languages.empty() &&
          std::find(p.languages.begin(), p.languages.end(), v.language) == p.languages.end())
        Refuse(v.line, {"language ", v.language, " is not among Languages= (line ",
                        std::to_string(languagesLine_), ")"});
      if (const std::optional<Task> task = TaskNamed(v.key); task && !FindTask(p, *task))
        Refuse(v.line, {"a label for the ", kTaskNames[static_cast<size_t>(*task)],
                        " task, which [Tasks] does not offer: add ",
                        kTaskNames[static_cast<size_t>(*task)], " = checked (or unchecked)"});
    }
    const auto valueOf = [&](std::string_view code, std::string_view key) -> const std::string* {
      for (const auto& v : p.languageValues) {
        if (v.language == code && v.key == key) return &v.value;
      }
      return nullptr;
    };
    for (auto& v : p.languageValues) {
      const std::string* name = valueOf(v.language, "NAME");
      const std::string* publisher = valueOf(v.language, "PUBLISHER");
      if (v.key == "WELCOMETEXT" || v.key == "FINISHTEXT")
        FillPlaceholders(v.value, v.line, name ? *name : p.name,
                         publisher ? *publisher : p.publisher);
      if (v.key != "NAME" && v.key != "PUBLISHER") continue;
      for (const auto& common : {std::tuple{"WELCOMETEXT", &p.welcomeText, welcomeLine_},
                                 std::tuple{"FINISHTEXT", &p.finishText, finishLine_}}) {
        // Named, not bound: a lambda below takes the key.
        const char* const key = std::get<0>(common);
        const std::string* const text = std::get<1>(common);
        const int textLine = std::get<2>(common);
        if (text->empty() || valueOf(v.language, key) ||
            std::any_of(added.begin(), added.end(),
                        [&](const auto& a) { return a.language == v.language && a.key == key; }))
          continue;
        ProductDescription::LanguageValue own{v.language, key, *text, textLine};
        FillPlaceholders(own.value, textLine, name ? *name : p.name,
                         publisher ? *publisher : p.publisher);
        added.push_back(std::move(own));
      }
    }
    p.languageValues.insert(p.languageValues.end(), added.begin(), added.end());
  }

  ProductDescription product_;
  Section section_ = Section::None;
  std::array<int, kSectionNames.size()> sectionLines_{};
  // The [Registry] lines that name HKA, resolved once the scope is known.
  std::vector<size_t> scopeHives_;
  // The keys met so far and their lines; a product file has a few dozen.
  std::vector<std::pair<std::string, int>> seen_;
  int nameLine_ = 0, versionLine_ = 0, publisherLine_ = 0, folderLine_ = 0, idLine_ = 0;
  int welcomeLine_ = 0, finishLine_ = 0, pathFolderLine_ = 0, languagesLine_ = 0;
};

}  // namespace

EProductFile::EProductFile(int line, std::string_view reason)
    : Exception(Join({"line ", std::to_string(line), ": ", reason})),
      line_(line),
      reason_(reason) {}

ProductDescription ParseProductFile(std::string_view text) {
  return Parser().Parse(text);
}

std::string LicenseEntryName(std::string_view languageCode) {
  if (languageCode.empty()) return kLicenseEntryName;
  return Join({"Installer\\License.", languageCode, ".txt"});
}

ProductDescription InLanguage(const ProductDescription& product, const Language& language) {
  ProductDescription shown = product;
  shown.language = &language;
  for (const auto& v : product.languageValues) {
    if (v.language != language.Info().code) continue;
    if (const std::optional<Task> task = TaskNamed(v.key)) {
      for (TaskSpec& t : shown.tasks) {
        if (t.task == *task) t.label = v.value;
      }
      continue;
    }
    std::string* field = v.key == "NAME"          ? &shown.name
                         : v.key == "PUBLISHER"   ? &shown.publisher
                         : v.key == "URL"         ? &shown.url
                         : v.key == "LICENSE"     ? &shown.license
                         : v.key == "WELCOMETEXT" ? &shown.welcomeText
                                                  : &shown.finishText;
    *field = v.value;
  }
  // A task without a label of the author's says what the language says.
  for (TaskSpec& t : shown.tasks) {
    if (t.label.empty())
      t.label = Say(language, t.task == Task::Desktop ? TextId::TaskDesktop : TextId::TaskPath,
                    {{"{name}", shown.name}});
  }
  return shown;
}

std::string LicenseEntryFor(const ProductDescription& product, std::string_view code) {
  for (const auto& v : product.languageValues) {
    if (v.language == code && v.key == "LICENSE")
      return v.value.empty() ? std::string() : LicenseEntryName(code);
  }
  return product.license.empty() ? std::string() : LicenseEntryName({});
}

const char* BadRegistryKeyReason(std::string_view path) {
  if (path.empty()) return "no key is named";
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('\\', start), path.size());
    if (end == start) return "an empty part (two \\ in a row, or one at an end)";
    if (end - start > 255) return "a part longer than 255 characters";
    start = end + 1;
  }
  return HoldsControlCharacter(path) ? "a control character" : nullptr;
}

RunSpec ParseRunLine(std::string_view text, int line) {
  // The options follow the first | outside quotes.
  size_t bar = 0;
  bool quoted = false;
  for (size_t backslashes = 0; bar < text.size() && (quoted || text[bar] != '|'); ++bar) {
    if (text[bar] == '"' && backslashes % 2 == 0) quoted = !quoted;
    backslashes = text[bar] == '\\' ? backslashes + 1 : 0;
  }
  RunSpec entry;
  entry.line = line;
  for (size_t start = bar; start < text.size();) {
    const size_t end = std::min(text.find('|', start + 1), text.size());
    const std::string_view option = Trim(text.substr(start + 1, end - start - 1));
    if (EqualsIgnoringAsciiCase(option, "show")) {
      entry.show = true;
    } else if (EqualsIgnoringAsciiCase(option, "ignore-exit")) {
      entry.ignoreExit = true;
    } else {
      Refuse(line, {"unknown option ", Quoted(option),
                    " after |; a program line may end with | show and | ignore-exit"});
    }
    start = end;
  }
  std::vector<std::string> words;
  if (!SplitCommandLine(text.substr(0, bar), words))
    Refuse(line, {"a quote is left open; quote a word that holds blanks whole, as in "
                  "\"{app}\\My Data\""});
  if (words.empty())
    Refuse(line, {"a program line names an installed file and its arguments, as in "
                  "bin\\setup.exe /quiet"});
  entry.program = WithBackslashes(words.front());
  if (const char* why = BadRelativePathReason(entry.program))
    Refuse(line, {"program ", Quoted(words.front()), ": ", why,
                  "; name an installed file relative to the install folder"});
  entry.arguments.assign(words.begin() + 1, words.end());
  return entry;
}

std::string FormatRunLine(const RunSpec& entry) {
  std::string text = QuoteArgument(entry.program);
  for (const std::string& argument : entry.arguments) text += Join({" ", QuoteArgument(argument)});
  if (entry.show) text += " | show";
  if (entry.ignoreExit) text += " | ignore-exit";
  return text;
}

void CheckProductTargets(const ProductDescription& product,
                         const std::vector<std::string>& entryNames) {
  // A product names a few files: a search through the list is enough.
  std::vector<std::string> installed;
  installed.reserve(entryNames.size());
  for (const std::string& name : entryNames)
    installed.push_back(FoldFileName(WithBackslashes(CodePageToUtf8(name, kPayloadCodePage))));
  auto check = [&](const std::string& file, int line, const std::string& what) {
    if (std::find(installed.begin(), installed.end(), FoldFileName(file)) == installed.end())
      Refuse(line, {what, " ", Quoted(file), " is not among the files to install"});
  };
  if (!product.run.empty()) check(product.run, product.runLine, "Run");
  if (!product.readme.empty()) check(product.readme, product.readmeLine, "Readme");
  for (const ShortcutSpec& s : product.shortcuts) check(s.target, s.line, "the shortcut's target");
  for (const RunSpec& r : product.runs) check(r.program, r.line, "the [Run] program");
  for (const RunSpec& r : product.uninstallRuns)
    check(r.program, r.line, "the [UninstallRun] program");
  for (const FileTypeSpec& t : product.fileTypes) {
    check(t.program, t.line, "the file type's program");
    check(t.icon, t.line, "the file type's icon");
  }
  if (const TaskSpec* path = FindTask(product, Task::Path)) {
    const std::string folder = FoldFileName(product.pathFolder) + "\\";
    if (std::none_of(installed.begin(), installed.end(),
                     [&](const std::string& name) { return name.starts_with(folder); }))
      Refuse(path->line,
             {"PathFolder ", Quoted(product.pathFolder), " holds none of the files to install"});
  }
}

std::optional<Task> TaskNamed(std::string_view name) {
  for (size_t i = 0; i < std::size(kTaskNames); ++i) {
    if (EqualsIgnoringAsciiCase(name, kTaskNames[i])) return static_cast<Task>(i);
  }
  return std::nullopt;
}

bool ParseTaskList(std::string_view text, TaskChoice& tasks, std::string& unknown) {
  tasks = {};
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string_view name = Trim(text.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    const std::optional<Task> task = TaskNamed(name);
    if (!task) {
      unknown = name;
      return false;
    }
    tasks.Set(*task, true);
  }
  return true;
}

std::string TaskListText(const TaskChoice& tasks) {
  std::string text;
  for (size_t i = 0; i < std::size(kTaskNames); ++i) {
    if (tasks.Has(static_cast<Task>(i))) text += Join({text.empty() ? "" : ",", kTaskNames[i]});
  }
  return text;
}

const TaskSpec* FindTask(const ProductDescription& product, Task task) {
  for (const TaskSpec& t : product.tasks) {
    if (t.task == task) return &t;
  }
  return nullptr;
}

TaskChoice DefaultTasks(const ProductDescription& product) {
  TaskChoice tasks;
  for (const TaskSpec& t : product.tasks) tasks.Set(t.task, t.checked);
  return tasks;
}

std::string FileTypeProgId(const ProductDescription& product, const FileTypeSpec& type) {
  return product.id + type.extension;
}

}  // namespace kq
