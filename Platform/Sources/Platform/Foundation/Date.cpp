// ISO-8601 text forms of dates. The calendar arithmetic goes through
// std::chrono::year_month_day rather than timegm/gmtime, so it does not depend on
// the C library's range of time_t or on the process's time zone.
#include "Platform/Foundation/Date.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace platform {
namespace {

using namespace std::chrono;

// Reads exactly `count` ASCII digits at `pos`; advances `pos` past them.
std::optional<int> readDigits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (text.size() - pos < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Seconds east of UTC for "Z", "+HH:MM", "+HHMM" (or "-"), and nothing else.
std::optional<int> readZone(std::string_view text, std::size_t& pos) {
  if (expect(text, pos, 'Z')) return 0;
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  auto hours = readDigits(text, pos, 2);
  if (!hours) return std::nullopt;
  expect(text, pos, ':');  // the colon is optional
  auto minutes = readDigits(text, pos, 2);
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return sign * (*hours * 3600 + *minutes * 60);
}

// Splits whole seconds since 1970 into the civil UTC date and time of day.
struct CivilTime {
  year_month_day day;
  hh_mm_ss<seconds> time;
};

CivilTime civil(sys_seconds s) {
  auto day = floor<days>(s);
  return {year_month_day{day}, hh_mm_ss<seconds>{s - day}};
}

// Every date a history holds is written and, when the history is rewritten, read
// back and written again to see that it is canonical: the digits are put in by
// hand, as printf's "%04d" would put them, since printf costs most of a short
// run's reading of a full history. A year outside 0…9999 (no Date reaches one)
// keeps printf's spelling.
std::string formatCivil(const CivilTime& t, std::string_view tail) {
  const int y = int(t.day.year());
  if (y < 0 || y > 9999) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d%.*s", y, unsigned(t.day.month()),
                  unsigned(t.day.day()), int(t.time.hours().count()), int(t.time.minutes().count()),
                  int(t.time.seconds().count()), int(tail.size()), tail.data());
    return buffer;
  }
  char text[] = "0000-00-00T00:00:00";
  auto put = [&text](std::size_t at, unsigned value, std::size_t digits) {
    for (std::size_t i = digits; i-- > 0; value /= 10) text[at + i] = char('0' + value % 10);
  };
  put(0, unsigned(y), 4);
  put(5, unsigned(t.day.month()), 2);
  put(8, unsigned(t.day.day()), 2);
  put(11, unsigned(t.time.hours().count()), 2);
  put(14, unsigned(t.time.minutes().count()), 2);
  put(17, unsigned(t.time.seconds().count()), 2);
  std::string out;
  out.reserve(sizeof text - 1 + tail.size());
  out.append(text, sizeof text - 1).append(tail);
  return out;
}

}  // namespace

double secondsSince1970(Date date) { return duration<double>(date.time_since_epoch()).count(); }

double secondsBetween(Date from, Date to) { return secondsSince1970(to) - secondsSince1970(from); }

Date dateFromSeconds(double secondsSince1970) {
  // Out-of-range values would overflow the clock's integer ticks; they are pinned
  // to the ends of what a Date can hold instead.
  using Ticks = Date::duration;
  if (std::isnan(secondsSince1970)) return Date{};
  const double limit = duration<double>(Ticks::max()).count();
  if (secondsSince1970 >= limit) return Date::max();
  if (secondsSince1970 <= -limit) return Date::min();
  // Whole seconds and the fraction separately: the product of a recent date and
  // the ticks per second has more digits than a double holds.
  const double whole = std::floor(secondsSince1970);
  const auto fraction = duration_cast<Ticks>(duration<double>(secondsSince1970 - whole));
  return Date{seconds{static_cast<std::int64_t>(whole)} + fraction};
}

std::string formatISO8601(Date date) { return formatCivil(civil(floor<seconds>(date)), "Z"); }

std::string formatISO8601Milliseconds(Date date) {
  auto ms = floor<milliseconds>(date);
  auto whole = floor<seconds>(ms);
  const auto count = unsigned((ms - whole).count());  // 0…999
  const char tail[] = {'.', char('0' + count / 100), char('0' + count / 10 % 10), char('0' + count % 10), 'Z'};
  return formatCivil(civil(whole), std::string_view(tail, sizeof tail));
}

std::optional<Date> parseISO8601(std::string_view text) {
  std::size_t pos = 0;
  auto y = readDigits(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  auto mo = readDigits(text, pos, 2);
  if (!mo || !expect(text, pos, '-')) return std::nullopt;
  auto d = readDigits(text, pos, 2);
  if (!d || !expect(text, pos, 'T')) return std::nullopt;
  auto h = readDigits(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  auto mi = readDigits(text, pos, 2);
  if (!mi || !expect(text, pos, ':')) return std::nullopt;
  auto s = readDigits(text, pos, 2);
  if (!s) return std::nullopt;
  auto zone = readZone(text, pos);
  if (!zone || pos != text.size()) return std::nullopt;

  year_month_day ymd{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
  if (*y < 1 || !ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

  const std::int64_t since1970 =
      sys_days{ymd}.time_since_epoch().count() * std::int64_t{86400} + *h * 3600 + *mi * 60 + *s - *zone;
  // A Date counts in clock ticks; years far from 1970 may not fit.
  constexpr auto limit = duration_cast<seconds>(Date::duration::max()).count() - 1;
  if (since1970 > limit || since1970 < -limit) return std::nullopt;
  return Date{duration_cast<Date::duration>(seconds{since1970})};
}

}  // namespace platform
