// MS-DOS packed time stamps: date in the high 16 bits (years since 1980,
// month, day), time in the low 16 bits (hours, minutes, seconds / 2), in
// local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace kq {

// The local time of `t`, clamped to the range the format can hold.
uint32_t DosDateTimeFromTime(std::time_t t);
// The stamp an archive records for a file time: with SOURCE_DATE_EPOCH set
// (seconds since 1970, the reproducible-builds convention), times after it
// are clamped to it and the stamp is taken in UTC, so that the archive is the
// same on every machine whatever its time zone; otherwise local time.
uint32_t DosDateTimeForArchive(std::time_t t);
// SOURCE_DATE_EPOCH, when set to a number.
std::optional<std::time_t> SourceDateEpoch();
// The UTC time of `t`, clamped as DosDateTimeFromTime.
uint32_t DosDateTimeFromUtc(std::time_t t);
// The moment a stamp names in local time; nothing for an impossible stamp.
std::optional<std::time_t> TimeFromDosDateTime(uint32_t stamp);

}  // namespace kq
