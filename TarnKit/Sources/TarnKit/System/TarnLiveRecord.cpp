/*
 * Holds the freshness test and the number helpers that live records share. isLiveRecordFresh()
 * checks the age first and probes the sender only if that passes. The arithmetic helpers return a
 * bound instead of overflowing, whereas readFloat() throws on a number too large.
 */
#include "TarnKit/System/TarnLiveRecord.hpp"

#include <signal.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnkit {

bool isLiveProcess(std::int32_t pid) {
  // kill() takes 0 and negative numbers as process groups, so without this test a pid of 0 would
  // probe the caller's own group.
  if (pid <= 0) return false;
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;
}

bool isLiveRecordFresh(platform::Date timestamp, std::int32_t senderPID, platform::Date now, double maxAgeSeconds) {
  const double distance = std::fabs(platform::secondsBetween(now, timestamp));
  // Written so that a limit that is not a number accepts nothing.
  if (!(distance <= maxAgeSeconds)) return false;
  return isLiveProcess(senderPID);
}

float readFloat(const platform::JsonReader& reader, std::string_view key) {
  const double value = reader.required<double>(key);
  // Tested before the cast, because converting a double beyond the float range is undefined; 1e39
  // throws here.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    throw platform::JsonDecodeError(reader.childPath(key), "Parsed JSON number does not fit in Float.");
  }
  return static_cast<float>(value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both operands have the same sign, so the sign of b gives the
  // direction.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  // Neither factor can be 0 after an overflow, so equal signs mean the upper limit and unequal
  // signs the lower.
  return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

double clampedUnit(double value, double upper) {
  if (std::isnan(value)) return 0;
  return std::min(std::max(value, 0.0), upper);
}

double atLeastZero(double value) {
  if (std::isnan(value)) return 0;
  return std::max(value, 0.0);
}

}  // namespace tarnkit
