/*
 * Turns a resource section into a flat list of resources and back. SectionReader walks the three
 * directory levels depth first, carrying the type and name ids down to each language entry, and
 * copies each data block out. BuildResourceSection sorts the list into nested maps and sizes the
 * whole directory before writing it, so every offset is known. It then writes the tables breadth
 * first, then the data entries, the name texts and the 8-byte aligned data. Offsets inside the
 * directory count from the section's start while data addresses are RVAs, so both need the
 * section's load address.
 */
#include "tools/peimage/PeResources.h"

#include <algorithm>
#include <map>

#include "tools/peimage/PeBytes.h"

namespace kq {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
// More than any real image carries; keeps a directory whose tables point at
// each other over and over from multiplying into millions of resources.
constexpr size_t kMostResources = 10000;

// Folds only ASCII a-z; any other letter compares by its code unit.
char16_t FoldCase(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

class SectionReader {
 public:
  SectionReader(std::span<const uint8_t> section, uint32_t sectionRva)
      : bytes_(section, "the resource section"), rva_(sectionRva) {}

  std::vector<Resource> ReadAll() {
    ReadDirectory(0, 0, {});
    return std::move(resources_);
  }

 private:
  // A clear high bit means a number, which must fit 16 bits; a set high bit gives the section
  // offset of a name stored as a 16-bit count followed by that many UTF-16 units, with no
  // terminator.
  ResourceId ReadId(uint32_t field) const {
    ResourceId id;
    if ((field & kHighBit) == 0) {
      if (field > 0xFFFF) throw EImageFormatError("a resource number is out of range");
      id.number = static_cast<uint16_t>(field);
      return id;
    }
    const uint32_t at = field & ~kHighBit;
    const uint16_t length = bytes_.U16(at);
    if (length == 0) throw EImageFormatError("a resource name is empty");
    for (uint32_t i = 0; i < length; ++i)
      id.text.push_back(static_cast<char16_t>(bytes_.U16(at + 2 + 2 * i)));
    return id;
  }

  // level 0: types, 1: names, 2: languages.
  void ReadDirectory(uint32_t at, int level, const std::vector<ResourceId>& path) {
    // Counts tables rather than depth: entries pointing back at an earlier table would otherwise
    // recurse without end, and this stops them after kMostResources tables.
    if (++tablesRead_ > kMostResources) {
      throw EImageFormatError("the resource directory has too many tables");
    }
    // The named count (offset 12) and numbered count (offset 14) are summed, and the whole entry
    // array is bounds-checked before any entry is read.
    const uint32_t count = uint32_t{bytes_.U16(at + 12)} + bytes_.U16(at + 14);
    bytes_.Require(at + kDirectoryHeaderSize, uint64_t{count} * kDirectoryEntrySize);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entry = at + kDirectoryHeaderSize + uint64_t{i} * kDirectoryEntrySize;
      const uint32_t nameField = bytes_.U32(entry);
      const uint32_t target = bytes_.U32(entry + 4);
      const bool isDirectory = (target & kHighBit) != 0;
      // Levels 0 and 1 must point at tables and level 2 at data entries, so the tree is exactly
      // three deep and `path` holds the type and the name when ReadData runs.
      if (isDirectory != (level < 2)) {
        throw EImageFormatError("the resource directory is not three levels deep");
      }
      if (level < 2) {
        std::vector<ResourceId> deeper = path;
        deeper.push_back(ReadId(nameField));
        ReadDirectory(target & ~kHighBit, level + 1, deeper);
      } else {
        if (nameField > 0xFFFF) throw EImageFormatError("a resource language is out of range");
        ReadData(target, path, static_cast<uint16_t>(nameField));
      }
    }
  }

  void ReadData(uint32_t at, const std::vector<ResourceId>& path, uint16_t language) {
    if (resources_.size() >= kMostResources) {
      throw EImageFormatError("the resource directory lists too many resources");
    }
    const uint32_t dataRva = bytes_.U32(at);
    const uint32_t size = bytes_.U32(at + 4);
    // The data's RVA becomes a section offset by subtracting the section's RVA; data below the
    // section, or running past its end, is refused.
    if (dataRva < rva_ || !bytes_.Fits(dataRva - rva_, size)) {
      throw EImageFormatError("resource data lies outside the resource section");
    }
    const std::span<const uint8_t> data = bytes_.Bytes(dataRva - rva_, size);
    resources_.push_back(
        {path[0], path[1], language, bytes_.U32(at + 8), {data.begin(), data.end()}});
  }

  ByteReader bytes_;
  uint32_t rva_;
  size_t tablesRead_ = 0;
  std::vector<Resource> resources_;
};

struct IdLess {
  bool operator()(const ResourceId& a, const ResourceId& b) const { return ResourceIdBefore(a, b); }
};
// type -> name -> language -> resource
using LanguageTable = std::map<uint16_t, const Resource*>;
using NameTable = std::map<ResourceId, LanguageTable, IdLess>;
using TypeTable = std::map<ResourceId, NameTable, IdLess>;

}  // namespace

// Example: u"ICONS" comes before number 3, and u"abc" and u"ABC" compare equal, so the maps keyed
// by this order treat them as one id.
bool ResourceIdBefore(const ResourceId& a, const ResourceId& b) {
  if (a.IsText() != b.IsText()) return a.IsText();
  if (!a.IsText()) return a.number < b.number;
  return std::lexicographical_compare(
      a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
      [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
}

std::vector<Resource> ParseResourceSection(std::span<const uint8_t> section, uint32_t sectionRva) {
  return SectionReader(section, sectionRva).ReadAll();
}

std::vector<uint8_t> BuildResourceSection(const std::vector<Resource>& resources,
                                          uint32_t sectionRva) {
  TypeTable types;
  for (const Resource& r : resources) {
    // Because the maps order by ResourceIdBefore, two text names differing only in ASCII case
    // share a slot and are refused as duplicates.
    const Resource*& slot = types[r.type][r.name][r.language];
    if (slot != nullptr) throw EImageFormatError("a resource appears twice");
    slot = &r;
  }

  // Sizes first: the directory tables (root, types, names), then the data
  // entries, then the name texts, then the data.
  auto tableSize = [](size_t entries) {
    return kDirectoryHeaderSize + entries * kDirectoryEntrySize;
  };
  // Example: one type holding two names with one language each needs 24 bytes for the root, 32 for
  // the type's table and 2 × 24 for the language tables, so the data entries start at 104.
  size_t tablesEnd = tableSize(types.size());
  for (const auto& [type, names] : types) {
    tablesEnd += tableSize(names.size());
    for (const auto& [name, languages] : names) tablesEnd += tableSize(languages.size());
  }
  const size_t dataEntriesAt = tablesEnd;
  const size_t textsAt = dataEntriesAt + resources.size() * kDataEntrySize;

  ByteWriter texts;
  std::map<std::u16string, uint32_t> textOffsets;
  // Each distinct text is written once and its offset reused; a text id's field is that offset
  // with the high bit set, while a number goes in as it is.
  auto idField = [&](const ResourceId& id) -> uint32_t {
    if (!id.IsText()) return id.number;
    auto [it, added] = textOffsets.try_emplace(id.text, 0);
    if (added) {
      it->second = static_cast<uint32_t>(textsAt + texts.Size());
      texts.U16(static_cast<uint32_t>(id.text.size()));
      texts.Text16(id.text);
    }
    return it->second | kHighBit;
  };

  ByteWriter tables;
  // The first type table follows the root table; each child offset is a running total, which
  // matches the breadth-first order the tables are written in.
  size_t nextTable = tableSize(types.size());
  size_t nextDataEntry = dataEntriesAt;
  std::vector<const Resource*> order;  // in data entry order
  auto writeHeader = [&](size_t texts_, size_t numbers) {
    tables.U32(0);  // characteristics
    tables.U32(0);  // time stamp
    tables.U32(0);  // version
    tables.U16(static_cast<uint32_t>(texts_));
    tables.U16(static_cast<uint32_t>(numbers));
  };
  auto countTexts = [](const auto& table) {
    return static_cast<size_t>(
        std::count_if(table.begin(), table.end(), [](const auto& e) { return e.first.IsText(); }));
  };

  // Tables are written breadth first, so each one's children follow in order.
  writeHeader(countTexts(types), types.size() - countTexts(types));
  for (const auto& [type, names] : types) {
    tables.U32(idField(type));
    tables.U32(static_cast<uint32_t>(nextTable) | kHighBit);
    nextTable += tableSize(names.size());
  }
  for (const auto& [type, names] : types) {
    writeHeader(countTexts(names), names.size() - countTexts(names));
    for (const auto& [name, languages] : names) {
      tables.U32(idField(name));
      tables.U32(static_cast<uint32_t>(nextTable) | kHighBit);
      nextTable += tableSize(languages.size());
    }
  }
  for (const auto& [type, names] : types) {
    for (const auto& [name, languages] : names) {
      writeHeader(0, languages.size());
      // Language tables are visited in the same map order the data entries are written in, so
      // `order` lines up index by index with the entries.
      for (const auto& [language, resource] : languages) {
        tables.U32(language);
        tables.U32(static_cast<uint32_t>(nextDataEntry));
        nextDataEntry += kDataEntrySize;
        order.push_back(resource);
      }
    }
  }

  ByteWriter out;
  out.Append(tables.Bytes());
  const size_t entriesAt = out.Size();
  for (size_t i = 0; i < order.size(); ++i) {
    // Data addresses depend on the texts and the padding before each block, so they are patched in
    // the second loop.
    out.U32(0);  // data address, set below
    out.U32(static_cast<uint32_t>(order[i]->data.size()));
    out.U32(order[i]->codePage);
    out.U32(0);
  }
  out.Append(texts.Bytes());
  for (size_t i = 0; i < order.size(); ++i) {
    out.AlignTo(8);
    // Each block starts at a multiple of 8 from the section's start, and its entry gets the
    // section RVA plus that offset.
    out.Patch32(entriesAt + i * kDataEntrySize, sectionRva + static_cast<uint32_t>(out.Size()));
    out.Append(order[i]->data);
  }
  return std::move(out.Bytes());
}

}  // namespace kq
