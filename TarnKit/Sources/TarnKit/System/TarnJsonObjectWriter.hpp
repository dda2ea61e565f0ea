// The exact bytes of a JSON object whose keys must keep their field order, as
// files shared with separately built suite apps have them (live-status records,
// pending commands): compact, absent optionals left out. The shared writer sorts
// keys, so the object is put together member by member with it.
#pragma once

#include "Platform/Json/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// Members come out in the order they are added. A number that is not finite
// makes finish() throw std::invalid_argument, so such a record is never written.
class TarnJsonObjectWriter {
 public:
  template <class T>
  TarnJsonObjectWriter& add(std::string_view key, const T& value) {
    return addEncoded(key, platform::writeJson(platform::encodeJson(value)));
  }
  template <class T>
  TarnJsonObjectWriter& add(std::string_view key, const std::optional<T>& value) {
    return value ? add(key, *value) : *this;
  }
  // A 32-bit float in its own shortest form ("0.1", not the double's digits).
  TarnJsonObjectWriter& addFloat(std::string_view key, float value);
  // A member whose value is already JSON text (a nested record).
  TarnJsonObjectWriter& addEncoded(std::string_view key, std::string_view json);
  // A list of nested records, each already JSON text.
  TarnJsonObjectWriter& addEncodedArray(std::string_view key, const std::vector<std::string>& elements);

  std::string finish();

 private:
  std::string out_ = "{";
  bool failed_ = false;
};

}  // namespace tarnkit
