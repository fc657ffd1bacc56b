/*
 * Judges entry names against earlier ones by their Windows-folded keys, held in two hash sets: the
 * accepted file names and the folders those names imply. Add runs the safety rule, the reserved
 * list and both file/folder clashes before inserting anything, so a refused name leaves both sets
 * and Folders unchanged. DescribeRefusal turns a verdict into a sentence.
 */
#include "archive/EntryNameSet.h"

#include <algorithm>

#include "archive/EntryNames.h"

namespace kq {
namespace detail {

bool NameKeySet::Contains(const std::u32string& key) const {
  // Slot needs at least one slot to mask with; an empty table means nothing was ever inserted.
  return !slots_.empty() && slots_[Slot(key)] != 0;
}

bool NameKeySet::Insert(std::u32string key) {
  // Grows before this key could make the table more than half full, so probing always meets a free
  // slot; the first insert turns the empty table into 16 slots.
  if (2 * (keys_.size() + 1) > slots_.size()) Grow();
  uint32_t& slot = slots_[Slot(key)];
  if (slot != 0) return false;
  keys_.push_back(std::move(key));
  slot = static_cast<uint32_t>(keys_.size());
  return true;
}

// The slot holding `key`, or the empty one where it belongs.
size_t NameKeySet::Slot(const std::u32string& key) const {
  // An FNV-1a hash over the folded characters.
  uint32_t hash = 2166136261u;
  for (const char32_t c : key) hash = (hash ^ c) * 16777619u;
  const size_t mask = slots_.size() - 1;
  // Linear probing from the hash; the loop ends because the table is never full.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0 || keys_[slots_[i] - 1] == key) return i;
  }
}

void NameKeySet::Grow() {
  // Sizes stay powers of two, 16 and up, as the mask in Slot requires; every key is placed again
  // under its 1-based index.
  slots_.assign(std::max<size_t>(16, 2 * slots_.size()), 0);
  for (uint32_t n = 1; n <= keys_.size(); ++n) slots_[Slot(keys_[n - 1])] = n;
}

}  // namespace detail

EntryNameSet::EntryNameSet(CodePage page, std::span<const char* const> reserved) : page_(page) {
  for (const char* name : reserved) reserved_.push_back(WindowsFoldName(name, page));
}

NameVerdict EntryNameSet::Add(const std::string& entryName) {
  if (const char* why = UnsafeNameReason(entryName, page_)) return {NameRefusal::Unsafe, why, {}};
  const std::string name = WithBackslashes(entryName);
  const std::u32string key = WindowsFoldName(name, page_);
  if (std::find(reserved_.begin(), reserved_.end(), key) != reserved_.end())
    return {NameRefusal::Reserved, nullptr, {}};
  // The whole name is already a folder of an earlier entry, so bothLength is the full length.
  if (folderKeys_.Contains(key)) return {NameRefusal::FileAndFolder, nullptr, name.size()};
  // The folders are judged before the name joins, so that a refused name
  // leaves the set as it was.
  for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
    if (files_.Contains(WindowsFoldName(name.substr(0, at), page_)))
      return {NameRefusal::FileAndFolder, nullptr, at};
  }
  // Twice is only checked after both folder tests, so a name that clashes both ways is reported as
  // FileAndFolder.
  if (!files_.Insert(key)) return {NameRefusal::Twice, nullptr, {}};
  for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
    std::string folder = name.substr(0, at);
    // Folders are kept once by key, in the spelling of first appearance: after "A\x" and "a\y",
    // Folders holds only "A".
    if (folderKeys_.Insert(WindowsFoldName(folder, page_))) folders_.push_back(std::move(folder));
  }
  return {};
}

std::string DescribeRefusal(const NameVerdict& verdict, const std::string& name) {
  switch (verdict.refusal) {
    case NameRefusal::None:
      return {};
    case NameRefusal::Unsafe:
      return verdict.unsafeReason;
    case NameRefusal::Twice:
      return "another entry's name differs only in letter case, or not at all; Windows would "
             "make one file of both";
    case NameRefusal::FileAndFolder:
      return "\"" + WithBackslashes(name.substr(0, verdict.bothLength)) +
             "\" is a file of one entry and a folder of another";
    case NameRefusal::Reserved:
      return "the uninstaller needs this name for itself";
  }
  return {};
}

}  // namespace kq
