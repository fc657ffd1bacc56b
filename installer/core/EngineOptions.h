// The engine's command line. setup.exe starts it with "/SOURCE=<setup file>"
// and "/DATA=<block 1 archive>", each quoted whole; the person or a
// deployment tool adds /S, /D=<folder>, /LOG=<file>, /TASKS=<names>,
// /LANG=<code>, /OVERWRITE and /CLOSEAPPS, on the command line
// or, since setup.exe passes nothing on, in the environment variable
// KQINSTALL_OPTIONS. The /KQ-... options are the engine's own, for starting
// itself again: such a run takes its options from its command line alone,
// which the run that started it wrote from what it had checked. The
// variable, which anyone who can run programs as the person can set, never
// reaches the elevated restart that way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/Exception.h"

namespace kq {

inline constexpr char kOptionsVariable[] = "KQINSTALL_OPTIONS";

struct EngineOptions {
  std::string source;
  std::string data;
  bool silent = false;
  bool overwrite = false;       // install into a folder that holds others' files
  bool closeApps = false;       // silent: close the programs that hold the product's files
  std::string folder;           // empty: the product's folder
  std::string logFile;          // empty: no log file
  // /TASKS=: the tasks chosen, names separated by commas ("" for none);
  // without it the product's defaults apply.
  std::string tasks;
  bool tasksGiven = false;
  std::string language;         // /LANG=: a language's code (see KnownLanguages); empty: none
  bool elevated = false;        // started again with administrator rights
  std::string uninstallFolder;  // the uninstaller's copy: the folder to clear
  std::string handoff;          // the uninstaller's copy: how to reach the first process
  std::string removeEngine;     // the engine's copy: the launcher's engine file to remove
};

class EOptionError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOptionError"; }
};

// Splits text at blanks outside double quotes; the quotes group and are
// dropped. A backslash is an ordinary character, so "C:\Apps\" stays whole.
std::vector<std::string> SplitOptions(std::string_view text);
// A program's command line without the program's name.
std::string_view ArgumentsOf(std::string_view commandLine);
// The command line is that of a run that another one started (/KQ-...):
// KQINSTALL_OPTIONS does not count for it.
bool ContinuesAnotherRun(std::string_view arguments);

// Reads the options of the environment variable, then those of the command
// line, which win. Option names ignore letter case. A value may also go on
// unquoted over blanks up to the next option: /D=C:\My Apps\Tool /S. Raises
// EOptionError for unknown options, stray text, values that hold a control
// character, unknown task names in /TASKS= and a /LANG= code the engine has
// no table for; the variable may carry only /S, /D=, /LOG=, /TASKS=,
// /LANG=, /OVERWRITE and /CLOSEAPPS.
EngineOptions ParseEngineOptions(std::string_view arguments, std::string_view environment);

// /S among the words of the command line or the variable, found even where
// other options are faulty: a silent run must never wait on a window.
bool AsksForSilence(std::string_view arguments, std::string_view environment);

// The parameters that start this engine again with the same options, marked
// as elevated.
std::string ElevatedParameters(const EngineOptions& options);
// The parameters of the uninstaller's copy for the install folder `folder`.
std::string UninstallCopyParameters(const EngineOptions& options, const std::string& folder);
// The parameters of the copy that removes the engine's file `engine`.
std::string RemoveEngineParameters(const std::string& engine);

}  // namespace kq
