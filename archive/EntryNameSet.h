// Which sets of names an archive may hold: the one rule that the writer,
// kqpack's checks and the installer engine share, so that an archive the
// writer makes and the checks pass is one the engine installs. Names are
// judged one at a time, in archive order, against those before them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/CodePages.h"

namespace kq {

enum class NameRefusal : uint8_t {
  None,
  // The name cannot safely become a path (UnsafeNameReason says why).
  Unsafe,
  // An earlier entry has the same name as Windows compares names.
  Twice,
  // The name, or one of its folders, is a file of one entry and a folder of
  // another.
  FileAndFolder,
  // A name set aside for files that are not entries (the uninstaller's own,
  // beside an installed payload).
  Reserved,
};

struct NameVerdict {
  NameRefusal refusal = NameRefusal::None;
  // Unsafe: why.
  const char* unsafeReason = nullptr;
  // FileAndFolder: the length of the name's leading part that is both a
  // file and a folder (the whole name, or one of its folders).
  size_t bothLength = 0;

  bool Accepted() const { return refusal == NameRefusal::None; }
};

// A short sentence for the refusal of `name`, for tools that list problems;
// the engine words its own messages.
std::string DescribeRefusal(const NameVerdict& verdict, const std::string& name);

namespace detail {
// Folded names met so far: open addressing over a table kept at most half
// full, so that a payload of many thousand entries stays fast without the
// code an ordered tree brings into the engine.
class NameKeySet {
 public:
  bool Contains(const std::u32string& key) const;
  // Adds `key`; false when it was there already.
  bool Insert(std::u32string key);

 private:
  size_t Slot(const std::u32string& key) const;
  void Grow();

  std::vector<std::u32string> keys_;
  std::vector<uint32_t> slots_;  // 0 free, else 1 + the index of a key
};
}  // namespace detail

class EntryNameSet {
 public:
  // `reserved`: names no entry may have; none for a plain archive.
  explicit EntryNameSet(CodePage page, std::span<const char* const> reserved = {});

  // Judges `name` against the names added so far; an accepted name joins
  // the set, a refused one does not.
  NameVerdict Add(const std::string& name);
  // The folders the accepted names imply, each once, in order of first
  // appearance, with backslashes.
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  CodePage page_;
  std::vector<std::u32string> reserved_;
  std::vector<std::string> folders_;
  detail::NameKeySet files_;
  detail::NameKeySet folderKeys_;
};

}  // namespace kq
