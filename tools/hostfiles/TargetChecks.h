// Checks that writing a command's output destroys none of its inputs and no
// file it was not meant to replace.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/hostfiles/FileSources.h"
#include "tools/hostfiles/SystemFile.h"

namespace kq {

struct CommandInputs {
  std::vector<std::filesystem::path> files;  // every file the command reads
  std::vector<FileIdentity> folders;         // every folder it walks
};

// Adds the collected files and the folders walked to the inputs.
void AddInputs(CommandInputs& inputs, const SourceFiles& sources);

// Refuses a target that is one of the input files (the same file by
// identity, whatever its name) or lies inside a folder being packed.
void RefuseTargetAmongInputs(const std::filesystem::path& target, const CommandInputs& inputs);

// Refuses to replace an existing file that `isOurs` does not accept (unless
// `force`), and always refuses a folder or a file that is not regular.
// `kind` names what the command writes ("an archive").
void RefuseForeignTarget(const std::filesystem::path& target, bool force, const std::string& kind,
                         const std::function<bool(SystemFile&)>& isOurs);

}  // namespace kq
