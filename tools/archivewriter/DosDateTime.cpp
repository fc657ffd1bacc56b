/*
 * Converts between time_t and packed MS-DOS date-time stamps. Stamps for the archive come from
 * local time, unless SOURCE_DATE_EPOCH is set, in which case times are capped at that value and
 * taken as UTC so the result is the same in any time zone. TimeFromDosDateTime reads a stamp back
 * as local time.
 */
#include "tools/archivewriter/DosDateTime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kq {
namespace {

bool LocalTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

bool UtcTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return gmtime_s(&out, &t) == 0;
#else
  return gmtime_r(&t, &out) != nullptr;
#endif
}

// Date in the high 16 bits: years since 1980 from bit 9, month from bit 5, day below. Time in the
// low 16: hour from bit 11, minute from bit 5, seconds halved below. 14:30:41 packs as 14 << 11 |
// 30 << 5 | 20 and reads back as 14:30:40.
uint32_t Pack(const std::tm& tm) {
  const int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  // Clamped to the last day the 7-bit year field holds, at 23:59:58.
  if (year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const auto date = static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const auto time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

}  // namespace

uint32_t DosDateTimeFromTime(std::time_t t) {
  std::tm tm{};
  // A time the C library cannot convert falls back to the earliest stamp.
  if (!LocalTime(t, tm)) return (1u << 5 | 1u) << 16;
  return Pack(tm);
}

uint32_t DosDateTimeFromUtc(std::time_t t) {
  std::tm tm{};
  if (!UtcTime(t, tm)) return (1u << 5 | 1u) << 16;
  return Pack(tm);
}

std::optional<std::time_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // Refused if text follows the digits, if the value is out of range, or if it is negative.
  if (*end != '\0' || errno != 0 || value < 0) return std::nullopt;
  return static_cast<std::time_t>(value);
}

uint32_t DosDateTimeForArchive(std::time_t t) {
  const std::optional<std::time_t> epoch = SourceDateEpoch();
  if (!epoch) return DosDateTimeFromTime(t);
  // Times later than the epoch are capped at it; earlier ones are kept.
  return DosDateTimeFromUtc(std::min(t, *epoch));
}

std::optional<std::time_t> TimeFromDosDateTime(uint32_t stamp) {
  const uint32_t date = stamp >> 16;
  const uint32_t time = stamp & 0xFFFF;
  std::tm tm{};
  tm.tm_year = static_cast<int>(date >> 9) + 80;
  tm.tm_mon = static_cast<int>(date >> 5 & 15) - 1;
  tm.tm_mday = static_cast<int>(date & 31);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>(time >> 5 & 63);
  tm.tm_sec = static_cast<int>(time & 31) * 2;
  // Catches fields the packing cannot produce, such as month 0 or 13, or minute 60.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return std::nullopt;
  }
  // Lets mktime decide whether daylight saving applied at that local time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

}  // namespace kq
