#include "installer/core/InstallPlan.h"

#include <algorithm>

#include "archive/CodePages.h"
#include "archive/EntryNames.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/ProductFile.h"
#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"

namespace kq {

namespace {

// The archive's one rule for names that Windows takes for the same file.
std::u32string SameFileKey(const std::string& name) {
  return WindowsFoldName(name, kPayloadCodePage);
}

// Folded names met so far, for the duplicate checks: open addressing over a
// table kept at most half full, so that a payload of many thousand entries
// stays fast without the code an ordered tree brings into the engine.
class NameKeySet {
 public:
  bool Contains(const std::u32string& key) const {
    return !slots_.empty() && slots_[Slot(key)] != 0;
  }
  // Adds `key`; false when it was there already.
  bool Insert(std::u32string key) {
    if (2 * (keys_.size() + 1) > slots_.size()) Grow();
    uint32_t& slot = slots_[Slot(key)];
    if (slot != 0) return false;
    keys_.push_back(std::move(key));
    slot = static_cast<uint32_t>(keys_.size());
    return true;
  }

 private:
  // The slot holding `key`, or the empty one where it belongs.
  size_t Slot(const std::u32string& key) const {
    uint32_t hash = 2166136261u;
    for (const char32_t c : key) hash = (hash ^ c) * 16777619u;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0 || keys_[slots_[i] - 1] == key) return i;
    }
  }
  void Grow() {
    slots_.assign(std::max<size_t>(16, 2 * slots_.size()), 0);
    for (uint32_t n = 1; n <= keys_.size(); ++n) slots_[Slot(keys_[n - 1])] = n;
  }

  std::vector<std::u32string> keys_;
  std::vector<uint32_t> slots_;  // 0 free, else 1 + the index of a key
};

}  // namespace

InstallPlan PlanInstall(TStream& payload) {
  InstallPlan plan;
  NameKeySet files;
  NameKeySet folders;
  const std::u32string reserved[] = {SameFileKey(kUninstallerName),
                                     SameFileKey(kUninstallRecordName)};
  payload.SetPosition(0);
  PayloadWalk walk(payload);
  while (walk.Next()) {
    // Slash and backslash are the same bytes in every code page.
    const std::string name = WithBackslashes(walk.Name());
    const std::string path = CodePageToUtf8(name, kPayloadCodePage);
    if (const char* why = UnsafeNameReason(name, kPayloadCodePage))
      RaiseInstallError({"The setup file holds a file name that cannot be installed safely: \"",
                         path, "\": ", why, "."});
    const std::u32string key = SameFileKey(name);
    if (std::find(std::begin(reserved), std::end(reserved), key) != std::end(reserved))
      RaiseInstallError(
          {"The setup file holds a file \"", path, "\", a name the uninstaller needs for itself."});
    if (folders.Contains(key))
      RaiseInstallError({"The setup file holds \"", path, "\" as a file and as a folder."});
    if (!files.Insert(key)) RaiseInstallError({"The setup file holds \"", path, "\" twice."});
    if (walk.Record().ExpandedSize < 0)
      RaiseInstallError(
          {"The setup file is damaged: \"", path, "\" has a negative size. Download it again."});
    for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
      const std::string folder = name.substr(0, at);
      const std::u32string folderKey = SameFileKey(folder);
      if (files.Contains(folderKey))
        RaiseInstallError({"The setup file holds \"", CodePageToUtf8(folder, kPayloadCodePage),
                           "\" as a file and as a folder."});
      if (folders.Insert(folderKey))
        plan.folders.push_back(CodePageToUtf8(folder, kPayloadCodePage));
    }
    plan.files.push_back({path, walk.Record().ExpandedSize, walk.Record().DosDateTime});
    plan.totalBytes += static_cast<uint64_t>(walk.Record().ExpandedSize);
  }
  return plan;
}

}  // namespace kq
