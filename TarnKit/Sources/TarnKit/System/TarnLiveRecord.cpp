#include "TarnKit/System/TarnLiveRecord.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <signal.h>
#include <stdexcept>

namespace tarnkit {

bool isLiveProcess(std::int32_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;
}

bool isLiveRecordFresh(platform::Date timestamp, std::int32_t senderPID, platform::Date now,
                       double maxAgeSeconds) {
  const double distance = std::fabs(std::chrono::duration<double>(timestamp - now).count());
  // Written so that a limit that is not a number accepts nothing.
  if (!(distance <= maxAgeSeconds)) return false;
  return isLiveProcess(senderPID);
}

TarnJsonObjectWriter& TarnJsonObjectWriter::addEncoded(std::string_view key, std::string_view json) {
  if (out_.size() > 1) out_ += ',';
  out_ += platform::writeJson(platform::Json(std::string(key)));
  out_ += ':';
  out_ += json;
  return *this;
}

TarnJsonObjectWriter& TarnJsonObjectWriter::addFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    failed_ = true;
    return *this;
  }
  char buffer[64];
  char* end = nullptr;
  if (value == std::trunc(value) && std::fabs(value) < 16777216.0f) {
    end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
  } else {
    const float magnitude = std::fabs(value);
    const auto format = (magnitude >= 16777216.0f || magnitude < 1e-4f) ? std::chars_format::scientific
                                                                        : std::chars_format::fixed;
    end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
  }
  return addEncoded(key, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

TarnJsonObjectWriter& TarnJsonObjectWriter::addEncodedArray(std::string_view key,
                                                            const std::vector<std::string>& elements) {
  std::string list = "[";
  for (const auto& element : elements) {
    if (list.size() > 1) list += ',';
    list += element;
  }
  list += ']';
  return addEncoded(key, list);
}

std::string TarnJsonObjectWriter::finish() {
  if (failed_) throw std::invalid_argument("JSON cannot hold a non-finite number");
  return out_ + '}';
}

float readFloat(const platform::JsonReader& reader, std::string_view key) {
  const double value = reader.required<double>(key);
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    throw platform::JsonDecodeError(reader.childPath(key), "Parsed JSON number does not fit in Float.");
  }
  return static_cast<float>(value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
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
