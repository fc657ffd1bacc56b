// The engine's run from start to exit code. One program plays three parts:
// - the installer, started by setup.exe with /SOURCE= and /DATA=;
// - Uninstall.exe in the install folder, which starts a copy of itself from
//   the temporary folder and passes on the exit code that copy hands back;
// - that copy (/KQ-UNINSTALL=), which removes the product, hands the exit
//   code back, and then removes Uninstall.exe and the emptied folders.
// Per-machine work without administrator rights starts the program again
// elevated, or fails with a clear message in silent mode.
#pragma once

#include <string>

#include "installer/core/InstallerPlatform.h"
#include "installer/core/InstallerUi.h"

namespace kq {

// Runs with `arguments` (the command line without the program's name) and
// the text of KQINSTALL_OPTIONS; `ui` serves unless /S asks for silence.
// Returns 0 (done), 1 (failed) or 2 (cancelled).
int RunEngine(InstallerPlatform& platform, InstallerUi& ui, const std::string& arguments,
              const std::string& environment);

// Starts `program` (several, one a line: the program and the readme), which
// the person chose on the Completed page of a run with `arguments`, as the
// person who started the setup: a run started
// again with administrator rights hands it back to the run that started it,
// which starts it with the person's own rights once the elevated run has
// ended; any other run starts it itself.
void StartChosenProgram(InstallerPlatform& platform, const std::string& arguments,
                        const std::string& program);

}  // namespace kq
