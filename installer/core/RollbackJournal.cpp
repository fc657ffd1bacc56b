#include "installer/core/RollbackJournal.h"

#include "installer/product/Text.h"
#include "runtime/Exception.h"

namespace kq {

bool RollbackJournal::Undo(const Step& step) {
  switch (step.kind) {
    case Step::Kind::CreatedFile:
      return platform_.Kind(step.path) == PathKind::Missing || platform_.RemoveFile(step.path);
    case Step::Kind::CreatedFolder:
    case Step::Kind::CreatedBackupFolder:
      return platform_.Kind(step.path) == PathKind::Missing || platform_.RemoveFolder(step.path);
    case Step::Kind::MovedAside:
      if (platform_.Kind(step.path) == PathKind::File && !platform_.RemoveFile(step.path))
        return false;
      platform_.RenameFile(step.backup, step.path);
      return true;
    case Step::Kind::WroteUninstallKey:
      if (!step.previous) return platform_.DeleteUninstallKey(step.scope, step.path);
      platform_.WriteUninstallKey(step.scope, step.path, *step.previous);
      return true;
  }
  return false;
}

std::vector<std::string> RollbackJournal::Rollback(Progress progress) {
  std::vector<std::string> failures;
  const size_t total = steps_.size();
  for (size_t done = 0; !steps_.empty(); ++done) {
    const Step step = std::move(steps_.back());
    steps_.pop_back();
    if (progress) progress(done, total, step.path);
    bool undone = false;
    try {
      undone = Undo(step);
    } catch (const Exception& e) {
      failures.push_back(Join({step.path, ": ", e.Message()}));
      continue;
    }
    if (!undone) failures.push_back(Join({step.path, ": could not be undone"}));
  }
  if (progress) progress(total, total, {});
  return failures;
}

std::vector<std::string> RollbackJournal::Commit() {
  std::vector<std::string> stayed;
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (step->kind == Step::Kind::MovedAside && !platform_.RemoveFile(step->backup))
      stayed.push_back(step->backup);
    if (step->kind == Step::Kind::CreatedBackupFolder && !platform_.RemoveFolder(step->path))
      stayed.push_back(step->path);
  }
  steps_.clear();
  return stayed;
}

}  // namespace kq
