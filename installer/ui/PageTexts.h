// The sentences the wizard's pages show that depend on the product, in the
// language the run speaks.
#pragma once

#include <string>
#include <string_view>

#include "installer/lang/Language.h"

namespace kq {

struct ProductDescription;

// "<name> <version>": how the title bar and the pages name the product.
std::string ProductLabel(const ProductDescription& product);
std::string WelcomeText(const ProductDescription& product, const Language& language = English());
std::string LicenseIntro(const ProductDescription& product,
                         const Language& language = English());
std::string FolderIntro(const ProductDescription& product, const Language& language = English());
// A page's text with a note of the engine's (an earlier setup undone, the
// version an upgrade replaces) as a paragraph of its own; `note` may be empty.
std::string WithNote(std::string_view text, std::string_view note);
std::string UninstallText(const std::string& productName, const Language& language = English());
// The question Cancel asks before the work starts and while it runs.
std::string LeaveQuestion(const std::string& productName, const Language& language = English());
std::string StopQuestion(const std::string& productName, const Language& language = English());
// The question about running programs that hold files the work has to
// replace or remove (`uninstalling`), above the list of their names, and
// what the answers do, below it.
std::string InUseText(bool uninstalling);
std::string InUseHint(bool uninstalling);

// The text with every "&" doubled, for a control that would take "&" as the
// mark of its access key (buttons, check boxes, labels without SS_NOPREFIX):
// author's values pass through here into such a label.
std::string EscapeMnemonics(std::string_view text);
// The Completed page's check boxes, "&Run <product>" and "&Show the readme
// of <product>".
std::string RunLabel(const std::string& productName, const Language& language = English());
std::string ReadmeLabel(const std::string& productName, const Language& language = English());
// What the Installing page says when the install failed: why, and that
// everything is as before when it is (otherwise `why` says what stays).
std::string FailureText(std::string_view why, bool everythingUndone,
                        const Language& language = English());

// Text for a multi-line edit box: every line ends in CR LF, and a UTF-8 byte
// order mark at the start is dropped.
std::string WithWindowsLineEnds(std::string_view text);

// The folder to install into after the person picked `picked` with Browse:
// the product's own folder name (the last part of `proposed`) is added
// unless the picked folder already ends in it, as people expect from setups.
std::string FolderAfterBrowse(std::string_view picked, std::string_view proposed);

}  // namespace kq
