/*
 * Builds the text of a JSON object by appending to one string that starts as an open brace.
 * Members go through addEncoded(), which places the comma, the quoted key and the value. A
 * non-finite float only sets a flag, and finish() throws on it before closing the object.
 */
#include "TarnKit/System/TarnJsonObjectWriter.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tarnkit {

TarnJsonObjectWriter& TarnJsonObjectWriter::addEncoded(std::string_view key, std::string_view json) {
  // A size of 1 means only the opening brace is there, so the first member gets no comma.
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
  // Zero has to take this branch: below, its magnitude under 1e-4 would print it as 0e+00.
  if (value == std::trunc(value) && std::fabs(value) < 16777216.0f) {
    end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
  } else {
    const float magnitude = std::fabs(value);
    const auto format =
        (magnitude >= 16777216.0f || magnitude < 1e-4f) ? std::chars_format::scientific : std::chars_format::fixed;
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

}  // namespace tarnkit
