// The JSON value and error types by name alone, for headers that only declare
// their coding members (`fromJSON`, `toJSON`) or pass values by reference. The
// whole library (Json.hpp) costs every file that includes it several seconds to
// compile; the sources that read or write JSON include it themselves.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

using Json = nlohmann::json;
class JsonDecodeError;
class JsonReader;

// Hashes a value through its JSON form, so records can key unordered containers.
// Equal values have equal JSON forms, so the hash agrees with equality (values
// that differ only below what their JSON form keeps share a hash, which is allowed).
// Where a hash is taken, Json.hpp must be included: the JSON form is built there.
template <class T>
struct JsonFormHash {
  std::size_t operator()(const T& value) const noexcept {
    return std::hash<std::string>{}(value.toJSON().dump());  // dump() never throws on NaN
  }
};

}  // namespace platform
