// The archive's methods, one row each: number, three-character ID, what
// expands an entry of it, and a name for people. Everything that asks which
// methods exist reads this table; the decoder dispatch (archive/) and the
// encoder dispatch (tools/archivewriter/) each check at compile time that they cover
// every built-in method, so a method added here fails the build until both
// handle it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kq {

enum Method : uint8_t {
  kMethodStored = 0,
  kMethodRle = 1,
  kMethodLzh1 = 2,
  kMethodCustom = 3,
  kMethodLh5 = 4,
};

enum class MethodKind : uint8_t {
  Stored,   // the data is the content
  BuiltIn,  // one of our codecs expands it
  Custom,   // the caller's OnExpand handler expands it
};

struct MethodInfo {
  Method number;
  std::string_view id;  // as the archive header spells it
  MethodKind kind;
  std::string_view name;
};

// A row's position is its method number.
inline constexpr std::array<MethodInfo, 5> kMethods = {{
    {kMethodStored, "NON", MethodKind::Stored, "stored"},
    {kMethodRle, "RLE", MethodKind::BuiltIn, "RLE"},
    {kMethodLzh1, "LZH", MethodKind::BuiltIn, "LZH1"},
    {kMethodCustom, "CUS", MethodKind::Custom, "custom"},
    {kMethodLh5, "LH5", MethodKind::BuiltIn, "LZH5"},
}};
inline constexpr size_t kMethodCount = kMethods.size();

consteval bool RowsAreInNumberOrder() {
  for (size_t i = 0; i < kMethodCount; ++i) {
    if (kMethods[i].number != i || kMethods[i].id.size() != 3) return false;
  }
  return true;
}
static_assert(RowsAreInNumberOrder());

// The ID column on its own; an ID's position is its method number.
inline constexpr std::array<std::string_view, kMethodCount> kMethodIds = [] {
  std::array<std::string_view, kMethodCount> ids{};
  for (size_t i = 0; i < kMethodCount; ++i) ids[i] = kMethods[i].id;
  return ids;
}();

// The row of a method number, or null for a number no method has.
constexpr const MethodInfo* FindMethod(uint8_t number) {
  return number < kMethodCount ? &kMethods[number] : nullptr;
}

// The row of a method ID, or null for an ID no method has.
constexpr const MethodInfo* FindMethodById(std::string_view id) {
  for (const MethodInfo& method : kMethods) {
    if (method.id == id) return &method;
  }
  return nullptr;
}

constexpr bool IsBuiltInMethod(uint8_t number) {
  const MethodInfo* method = FindMethod(number);
  return method != nullptr && method->kind == MethodKind::BuiltIn;
}

// The method's ID, or "#" and the number for a number no method has.
inline std::string MethodLabel(uint8_t number) {
  const MethodInfo* method = FindMethod(number);
  return method != nullptr ? std::string(method->id) : "#" + std::to_string(number);
}

}  // namespace kq
