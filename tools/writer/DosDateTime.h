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
// The moment a stamp names in local time; nothing for an impossible stamp.
std::optional<std::time_t> TimeFromDosDateTime(uint32_t stamp);

}  // namespace kq
