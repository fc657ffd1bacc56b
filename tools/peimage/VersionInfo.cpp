/*
 * Builds the bytes of a version information resource as a tree of nodes written straight into one
 * ByteWriter. A Node writes its header and key when constructed and patches its own length in
 * Close. Nodes therefore nest in construction order, and each must be closed after its children
 * and before its parent. Along the way the dotted version number is parsed and the UTF-8 texts are
 * converted to UTF-16.
 */
#include "tools/peimage/VersionInfo.h"

#include <utility>

#include "tools/peimage/PeBytes.h"

namespace kq {
namespace {

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedInfoVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr uint32_t kOsWindowsNt = 0x00040004;
constexpr uint32_t kFileTypeApplication = 1;
constexpr uint32_t kFixedInfoSize = 52;
constexpr char16_t kTranslationKey[] = u"040904B0";  // English (United States), UTF-16
constexpr uint32_t kTranslation = 0x04B00409;

// One node of the version tree: length, value length, type, key, value,
// children, each part aligned to 4 bytes. `valueLength` counts bytes for
// binary values and characters for texts.
class Node {
 public:
  // The key is followed by a zero terminator and padding to 4 bytes, so a value or first child
  // starts aligned.
  Node(ByteWriter& out, const std::u16string& key, uint32_t type) : out_(out), at_(out.Size()) {
    out_.U16(0);  // length, patched when the node is done
    out_.U16(0);  // value length
    out_.U16(type);
    out_.Text16(key);
    out_.U16(0);
    out_.AlignTo(4);
  }
  void SetValueLength(uint32_t length) { out_.Patch16(at_ + 2, length); }
  void Close() {
    // The length is measured before the trailing padding, which is then added so the next sibling
    // starts aligned.
    const size_t length = out_.Size() - at_;
    if (length > 0xFFFF) {
      throw EImageFormatError("the version details are too long for a version resource");
    }
    out_.Patch16(at_, static_cast<uint32_t>(length));
    out_.AlignTo(4);
  }

 private:
  ByteWriter& out_;
  size_t at_;
};

void AddString(ByteWriter& out, const std::u16string& key, const std::string& value) {
  // An empty value leaves the string out entirely, key included.
  if (value.empty()) return;
  const std::u16string text = Utf8ToUtf16(value);
  Node node(out, key, 1);
  out.Text16(text);
  out.U16(0);
  // Counts UTF-16 units plus the terminator: u"Acme" gives 5.
  node.SetValueLength(static_cast<uint32_t>(text.size() + 1));
  node.Close();
}

}  // namespace

std::array<uint16_t, 4> ParseVersionNumber(const std::string& text) {
  std::array<uint16_t, 4> parts{};
  size_t part = 0;
  uint32_t value = 0;
  bool digits = false;
  auto bad = [&] {
    return EImageFormatError("version \"" + text +
                             "\" is not one to four numbers from 0 to 65535 joined by dots");
  };
  // Running one past the end treats the end as a last dot, so the final part is stored by the same
  // branch; "1..2", "1." and "" lack digits before a dot and are refused, as is a fifth part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (!digits || part == parts.size()) throw bad();
      parts[part++] = static_cast<uint16_t>(value);
      value = 0;
      digits = false;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      // Checked after every digit, so `value` never comes near uint32 overflow.
      if (value > 0xFFFF) throw bad();
      digits = true;
    } else {
      throw bad();
    }
  }
  return parts;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  auto bad = [] { return EImageFormatError("a version text is not valid UTF-8"); };
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    uint32_t code;
    size_t extra;
    if (lead < 0x80) {
      code = lead;
      extra = 0;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      code = lead & 0x1Fu;
      extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      code = lead & 0x0Fu;
      extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      code = lead & 0x07u;
      extra = 3;
    } else {
      throw bad();
    }
    // Refuses a sequence cut off by the end of the text.
    if (text.size() - i <= extra) throw bad();
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) throw bad();
      code = code << 6 | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
      throw bad();
    // Example: U+1F600 is 0xF600 after the subtraction, giving 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return out;
}

std::vector<uint8_t> BuildVersionResource(const VersionDetails& details) {
  const std::array<uint16_t, 4> number =
      details.version.empty() ? std::array<uint16_t, 4>{} : ParseVersionNumber(details.version);
  // Example: "1.2.3" parses to {1, 2, 3, 0}, so high is 0x00010002 and low 0x00030000; the pair
  // fills both the file and the product version.
  const uint32_t high = uint32_t{number[0]} << 16 | number[1];
  const uint32_t low = uint32_t{number[2]} << 16 | number[3];
  std::string description = details.description;
  if (description.empty() && !details.productName.empty()) {
    description = details.productName + " Setup";
  }

  ByteWriter out;
  Node root(out, u"VS_VERSION_INFO", 0);
  // Thirteen 32-bit words, 52 bytes, matching kFixedInfoSize; the flags, subtype and date words
  // are 0.
  for (uint32_t field : {kFixedInfoSignature, kFixedInfoVersion, high, low, high, low,
                         kFileFlagsMask, 0u, kOsWindowsNt, kFileTypeApplication, 0u, 0u, 0u}) {
    out.U32(field);
  }
  root.SetValueLength(kFixedInfoSize);
  {
    Node fileInfo(out, u"StringFileInfo", 1);
    Node table(out, kTranslationKey, 1);
    AddString(out, u"CompanyName", details.publisher);
    AddString(out, u"FileDescription", description);
    AddString(out, u"FileVersion", details.version);
    AddString(out, u"LegalCopyright", details.copyright);
    AddString(out, u"ProductName", details.productName);
    AddString(out, u"ProductVersion", details.version);
    table.Close();
    fileInfo.Close();
  }
  {
    Node varInfo(out, u"VarFileInfo", 1);
    Node translation(out, u"Translation", 0);
    out.U32(kTranslation);
    translation.SetValueLength(4);
    translation.Close();
    varInfo.Close();
  }
  root.Close();
  return std::move(out.Bytes());
}

}  // namespace kq
