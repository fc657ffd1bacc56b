#include "installer/ui/PageTexts.h"

#include "installer/product/ProductFile.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {

std::string ProductLabel(const ProductDescription& product) {
  return Join({product.name, " ", product.version});
}

std::string WelcomeText(const ProductDescription& product, const Language& language) {
  if (!product.welcomeText.empty()) return WithWindowsLineEnds(product.welcomeText);
  return Say(language, TextId::WelcomeText, {{"{name}", product.name}});
}

std::string LicenseIntro(const ProductDescription& product, const Language& language) {
  return Say(language, TextId::LicenseIntro, {{"{name}", product.name}});
}

std::string FolderIntro(const ProductDescription& product, const Language& language) {
  return Say(language, TextId::FolderIntro, {{"{name}", product.name}});
}

std::string UninstallText(const std::string& productName, const Language& language) {
  return Say(language, TextId::UninstallText, {{"{name}", productName}});
}

std::string LeaveQuestion(const std::string& productName, const Language& language) {
  return Say(language, TextId::LeaveQuestion, {{"{name}", productName}});
}

std::string StopQuestion(const std::string& productName, const Language& language) {
  return Say(language, TextId::StopQuestion, {{"{name}", productName}});
}

std::string InUseText(bool uninstalling) {
  return Join({"These programs are using files that ",
               uninstalling ? "the uninstall has to remove" : "Setup has to replace", ":"});
}

std::string InUseHint(bool uninstalling) {
  return Join({uninstalling ? "The uninstall" : "Setup",
               " can close them now, as Windows does when you sign out: each may ask you to "
               "save your work. Or close them yourself, then click Retry."});
}

std::string EscapeMnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (const char c : text) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

std::string RunLabel(const std::string& productName, const Language& language) {
  return Say(language, TextId::RunProgram, {{"{name}", EscapeMnemonics(productName)}});
}

std::string ReadmeLabel(const std::string& productName, const Language& language) {
  return Say(language, TextId::ShowReadme, {{"{name}", EscapeMnemonics(productName)}});
}

std::string WithNote(std::string_view text, std::string_view note) {
  if (note.empty()) return std::string(text);
  return Join({text, "\r\n\r\n", note});
}

std::string FailureText(std::string_view why, bool everythingUndone, const Language& language) {
  return Join({why, everythingUndone ? "\r\n\r\n" : "",
               everythingUndone ? language.Text(TextId::NothingChanged) : "", "\r\n\r\n",
               language.Text(TextId::FailedHint)});
}

std::string WithWindowsLineEnds(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FolderAfterBrowse(std::string_view picked, std::string_view proposed) {
  std::string folder(picked);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  std::string_view trimmed = proposed;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.remove_suffix(1);
  const std::string own = IsPathRoot(trimmed) ? std::string() : LastPart(trimmed);
  if (own.empty() || SameFileName(LastPart(folder), own)) return folder;
  return JoinPath(folder, own);
}

}  // namespace kq
