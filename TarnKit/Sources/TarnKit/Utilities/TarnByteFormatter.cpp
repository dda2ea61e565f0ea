/*
 * Formats numbers as short text by choosing a decimal unit by size and printing through fixed(),
 * which ignores the locale. Out-of-range input is brought into range before it is formatted or
 * cast. csvSafeField() stands apart and quotes text for a spreadsheet.
 */
#include "TarnKit/Utilities/TarnByteFormatter.hpp"

#include "Platform/Text/Text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarnkit {
namespace {

// std::to_chars never looks at the locale, so a host that adopts a comma locale
// (as GUI toolkits do at start-up) still gets "1.5 KB".
std::string fixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so 512 characters hold any finite value at
  // the one or two decimals used here.
  std::array<char, 512> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  return std::string(buffer.data(), result.ptr);
}

std::string twoDigits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string TarnByteFormatter::format(std::int64_t bytes) {
  const std::int64_t n = bytes < 0 ? 0 : bytes;
  const double d = static_cast<double>(n);
  if (n < 1'000) return std::to_string(n) + " B";
  if (n < 1'000'000) return fixed(d / 1e3, 1) + " KB";
  if (n < 1'000'000'000) return fixed(d / 1e6, 1) + " MB";
  // From here up two decimals are shown: 1,234,567,890 gives "1.23 GB".
  if (n < 1'000'000'000'000) return fixed(d / 1e9, 2) + " GB";
  return fixed(d / 1e12, 2) + " TB";
}

double TarnByteFormatter::savingsPercent(std::int64_t original, std::int64_t optimized) {
  // Avoids dividing by zero. Otherwise 200 to 150 gives 25, and growth comes out negative: 100 to
  // 150 gives -50.
  if (original <= 0) return 0;
  return (static_cast<double>(original) - static_cast<double>(optimized)) / static_cast<double>(original) * 100.0;
}

std::string TarnByteFormatter::formatDuration(double seconds) {
  // Not a number reads as no time; beyond the 64-bit range is held at its end.
  double rounded = std::isnan(seconds) ? 0 : std::round(seconds);
  std::int64_t total = 0;
  // 9.2e18 lies just under the 64-bit maximum, so the cast below stays in range.
  if (rounded >= 9.2e18) total = std::numeric_limits<std::int64_t>::max();
  else if (rounded > 0) total = static_cast<std::int64_t>(rounded);
  const std::int64_t h = total / 3600, m = (total % 3600) / 60, s = total % 60;
  // Rounding came before the split, so 59.6 seconds reads "01:00" and not "00:60".
  if (total < 3600) return twoDigits(m) + ":" + twoDigits(s);
  return std::to_string(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
}

std::string TarnByteFormatter::formatRate(double bytesPerSecond) {
  const double r = (std::isnan(bytesPerSecond) || bytesPerSecond < 0) ? 0 : bytesPerSecond;
  if (r < 1e3) return fixed(std::round(r), 0) + " B/s";
  if (r < 1e6) return fixed(r / 1e3, 1) + " KB/s";
  if (r < 1e9) return fixed(r / 1e6, 1) + " MB/s";
  return fixed(r / 1e9, 2) + " GB/s";
}

std::string TarnByteFormatter::csvSafeField(std::string_view text) {
  static constexpr std::string_view guards[] = {"=", "+", "-", "@", "\t", "\r"};
  std::string out = "\"";
  if (!text.empty()) {
    const std::string first = platform::text::prefixGraphemes(text, 1);
    for (auto guard : guards)
      if (first == guard) {
        // The apostrophe goes inside the quotes: =1+2 becomes "'=1+2".
        out += '\'';
        break;
      }
  }
  for (char c : text) {
    // A quote inside the field is doubled, as CSV requires: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace tarnkit
