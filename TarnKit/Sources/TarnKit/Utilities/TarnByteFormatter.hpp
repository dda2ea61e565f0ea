// Short texts for byte counts, transfer rates and durations as the suite's apps
// show them (decimal units, "." as decimal separator whatever the locale), a
// savings percentage, and a field made safe for a comma-separated file. Used by
// the workflow condition texts, the memory summary and the status views.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnkit {

class TarnByteFormatter {
 public:
  static std::string format(std::int64_t bytes);  // "1.5 MB"; negative as 0
  static double savingsPercent(std::int64_t original, std::int64_t optimized);
  static std::string formatDuration(double seconds);     // "01:05", "1:00:00"
  static std::string formatRate(double bytesPerSecond);  // "1.5 KB/s"
  // Always quoted; a leading formula character is neutralised with "'".
  static std::string csvSafeField(std::string_view text);
};

}  // namespace tarnkit
