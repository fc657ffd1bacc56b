/*
 * Guards a command's output target. It is refused when it is one of the input files or lies inside
 * a folder being packed, and, in a separate check, when it is an existing file that the caller's
 * test does not accept. Files and folders are matched by FileIdentity, so two names for one file
 * still count as the same.
 */
#include "tools/hostfiles/TargetChecks.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace kq {

void AddInputs(CommandInputs& inputs, const SourceFiles& sources) {
  // Files are kept as paths and compared by identity later; folders arrive as identities already.
  for (const SourceFile& f : sources.files) inputs.files.push_back(f.path);
  inputs.folders.insert(inputs.folders.end(), sources.folders.begin(), sources.folders.end());
}

void RefuseTargetAmongInputs(const fs::path& target, const CommandInputs& inputs) {
  // StatPath follows links, so a target that is a link to an input is caught as well.
  const FileInfo existing = StatPath(target);
  if (existing.kind != FileKind::Missing) {
    for (const fs::path& input : inputs.files) {
      if (StatPath(input).identity == existing.identity) {
        throw Exception(target.string() + ": is the input " + input.string() +
                        "; writing it would destroy the input");
      }
    }
  }
  std::error_code ec;
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // canonical resolves links and "..", then the walk climbs one parent at a time, e.g.
  // /home/u/out, /home/u, /home, /; if the parent cannot be resolved, no folder is checked.
  for (fs::path folder = fs::canonical(parent, ec); !ec; folder = folder.parent_path()) {
    const FileIdentity identity = StatPath(folder).identity;
    if (std::find(inputs.folders.begin(), inputs.folders.end(), identity) != inputs.folders.end()) {
      throw Exception(target.string() + ": lies inside " + folder.string() +
                      ", which is being packed; write it elsewhere");
    }
    // At the root parent_path gives the root again, so this test is what ends the walk.
    if (folder == folder.root_path() || !folder.has_relative_path()) break;
  }
}

void RefuseForeignTarget(const fs::path& target, bool force, const std::string& kind,
                         const std::function<bool(SystemFile&)>& isOurs) {
  const FileInfo existing = StatPath(target);
  switch (existing.kind) {
    case FileKind::Missing:
      return;
    case FileKind::Regular:
      break;
    case FileKind::Folder:
      throw Exception(target.string() + ": is a folder");
    default:
      throw Exception(target.string() + ": exists and is not a regular file");
  }
  // An empty file is replaced without asking isOurs, and force replaces any regular file.
  if (force || existing.size == 0) return;
  // isOurs judges the file by reading from it through this open stream.
  SystemFile file(target);
  if (!isOurs(file)) {
    throw Exception(target.string() + ": exists and is not " + kind +
                    "; give --force to replace it");
  }
}

}  // namespace kq
