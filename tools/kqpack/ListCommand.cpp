/*
 * Lists an archive's entries as a table. Each row gives the method, the sizes, the ratio, the lock
 * flag, the DOS timestamp and the name decoded with the chosen code page. A closing line gives the
 * summed sizes, the entry count and the archive's method id. A custom-method entry is labelled by
 * reading the first bytes of its data and naming the coding they begin with.
 */
#include <algorithm>
#include <cstdio>

#include "codecs/lzma2/Lzma2Signature.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/hostfiles/SystemFile.h"
#include "tools/kqpack/Commands.h"
#include "tools/kqpack/NameText.h"

namespace kq {
namespace {

std::string FormatDosDateTime(uint32_t stamp) {
  // In a DOS stamp the high half is the date (years since 1980, month, day in 7, 4 and 5 bits),
  // and the low half is the time (hours, minutes and seconds divided by two in 5, 6 and 5 bits);
  // for example, a time half of 0x0821 gives 01:01:02.
  const unsigned date = stamp >> 16;
  const unsigned time = stamp & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                date >> 5 & 15, date & 31, time >> 11, time >> 5 & 63, (time & 31) * 2);
  return text;
}

std::string FormatRatio(int64_t compressed, int64_t expanded) {
  // An empty or negative expanded size shows "-" instead of dividing by zero; otherwise 250
  // compressed of 1000 expanded shows "25.0%".
  if (expanded <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(compressed) / static_cast<double>(expanded));
  return text;
}

// The method's name; for a custom entry, the coding its signature names.
std::string MethodShown(TStream& archive, const ListedEntry& e) {
  if (e.record.Method != kMethodCustom) return MethodLabel(e.record.Method);
  // The bytes are zeroed first and at most kSignatureSize of them are read, fewer for shorter
  // data, and none when the compressed size is zero or less, because CodingLabel is given only the
  // bytes actually read.
  uint8_t head[lzma2::kSignatureSize] = {};
  archive.SetPosition(e.dataOffset);
  const int32_t want = std::min<int32_t>(e.record.CompressedSize, sizeof head);
  const int32_t got = want > 0 ? archive.Read(head, want) : 0;
  return lzma2::CodingLabel({head, static_cast<size_t>(got)});
}

}  // namespace

int ListCommand(const Args& args, Console& console) {
  // Only the help and code-page options are accepted here.
  const ParsedArgs parsed(args, {kHelpOption, kCodePageOption});
  const CodePage page = CodePageOption(parsed);
  if (parsed.Positional().size() != 1) throw EUsage("give exactly one archive");
  const std::string& path = parsed.Positional()[0];
  SystemFile archive(path);
  TKQInstCompress component;
  const ArchiveListing listing = ListArchive(component, archive);

  char line[160];
  console.out << "Method     Expanded  Compressed   Ratio  Lock  Date                 Name\n";
  // The totals are 64-bit because each entry's sizes are printed as int, while their sum over many
  // entries can exceed that range.
  int64_t expanded = 0;
  int64_t compressed = 0;
  for (const ListedEntry& e : listing.entries) {
    const EntryHeader& r = e.record;
    std::snprintf(line, sizeof line, "%-9s %9d %11d %7s %5d  %s  ", MethodShown(archive, e).c_str(),
                  r.ExpandedSize, r.CompressedSize,
                  FormatRatio(r.CompressedSize, r.ExpandedSize).c_str(), r.LockFlag,
                  FormatDosDateTime(r.DosDateTime).c_str());
    console.out << line << ShowName(e.name, page) << "\n";
    expanded += r.ExpandedSize;
    compressed += r.CompressedSize;
  }
  // The empty method column keeps the totals aligned under the Expanded and Compressed headings.
  std::snprintf(line, sizeof line, "%-9s %9lld %11lld %7s        %zu entries, archive method ", "",
                static_cast<long long>(expanded), static_cast<long long>(compressed),
                FormatRatio(compressed, expanded).c_str(), listing.entries.size());
  console.out << line << ShownText(listing.methodId) << "\n";
  return kExitOk;
}

}  // namespace kq
