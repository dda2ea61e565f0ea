// Points in time and their text forms: ISO-8601 in whole seconds for stored files
// and wire formats, and a millisecond UTC form for log time stamps.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Date = std::chrono::system_clock::time_point;

inline Date now() { return std::chrono::system_clock::now(); }

// Seconds since 1970 as a double (sub-second precision kept), and back.
double secondsSince1970(Date date);
Date dateFromSeconds(double secondsSince1970);

// Seconds from `from` to `to`, negative when `to` is earlier. Worked out apart
// from the clock's integer ticks, so two dates anywhere in a Date's range (one
// read from a file, say) never overflow, as subtracting them could.
double secondsBetween(Date from, Date to);

// "2026-12-14T16:48:28Z": UTC, whole seconds (the fraction is dropped).
std::string formatISO8601(Date date);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a zone offset ("+03:00",
// "+0300"). Fractional seconds and anything else are refused.
std::optional<Date> parseISO8601(std::string_view text);

// "2026-12-14T16:48:28.123Z": UTC with milliseconds.
std::string formatISO8601Milliseconds(Date date);

}  // namespace platform
