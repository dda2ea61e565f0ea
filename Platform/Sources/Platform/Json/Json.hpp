// JSON coding shared by every stored file and wire format.
//
// Values are held in nlohmann::json (whose objects keep their keys sorted). Types
// give themselves a JSON form with two members:
//     static T fromJSON(const platform::Json& json);   // throws JsonDecodeError
//     platform::Json toJSON() const;
// and build them on JsonReader (strict keyed reading, or tolerant reading with
// defaults) and writeJson (the exact byte form of the stored files).
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// A document that does not have the expected shape. `path()` names where reading
// stopped ("steps[2].action"), the message says what was wrong.
class JsonDecodeError : public std::runtime_error {
 public:
  JsonDecodeError(std::string path, const std::string& message);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// Arrays and objects nested deeper than this do not parse: every reader of a
// document (the model's decoders, the writer, destructors) walks it recursively,
// so an unbounded depth would run out of stack on hostile input.
inline constexpr std::size_t maxJsonDepth = 512;

// Parses UTF-8 text; throws JsonDecodeError on malformed input, including input
// nested deeper than maxJsonDepth and anything but white space after the value
// (a NUL byte too).
Json parseJson(std::string_view text);

enum class JsonStyle {
  compact,  // one line: {"a":1,"b":[1,2]}
  pretty,   // two-space indent, "key" : value, one element per line
};

// Writes a value with sorted keys, "/" escaped as "\/", non-ASCII as is and
// doubles in their shortest round-trip form (a whole double as an integer).
// Strings are written as valid UTF-8 whatever they hold: each ill-formed byte
// sequence becomes U+FFFD, so a name from a Latin-1 folder never makes the file
// unreadable.
std::string writeJson(const Json& value, JsonStyle style = JsonStyle::compact);

// The same, for a value that stands `depth` levels inside a pretty document: its
// inner lines indented as there, the first line not, so that the text can be put
// after an indentation of `depth` levels.
std::string writeJson(const Json& value, JsonStyle style, int depth);

// ---- decoding of single values -------------------------------------------------

template <class T, class = void>
struct JsonCoder;  // specialised below for built-ins; user types use T::fromJSON/toJSON

template <class T>
concept JsonSelfCoding = requires(const Json& j, const T& t) {
  { T::fromJSON(j) } -> std::convertible_to<T>;
  { t.toJSON() } -> std::convertible_to<Json>;
};

namespace detail {
[[noreturn]] void throwTypeMismatch(std::string_view expected, const Json& found);
std::int64_t readInteger(const Json& j, std::int64_t min, std::int64_t max);
std::uint64_t readUnsigned(const Json& j, std::uint64_t max);
// Names the value and every value allowed.
[[noreturn]] void throwInvalidRawValue(const std::string& raw, std::span<const std::string_view> allowed);
// The error of an array's element `index`, its path put under "[index]".
JsonDecodeError elementDecodeError(std::size_t index, const JsonDecodeError& inner);
}  // namespace detail

// Decodes a whole value; throws JsonDecodeError.
template <class T>
T decodeJson(const Json& json) {
  return JsonCoder<T>::decode(json);
}

// Encodes a whole value.
template <class T>
Json encodeJson(const T& value) {
  return JsonCoder<T>::encode(value);
}

template <JsonSelfCoding T>
struct JsonCoder<T> {
  static T decode(const Json& j) { return T::fromJSON(j); }
  static Json encode(const T& v) { return v.toJSON(); }
};

template <>
struct JsonCoder<bool> {
  static bool decode(const Json& j) {
    if (!j.is_boolean()) detail::throwTypeMismatch("Bool", j);
    return j.get<bool>();
  }
  static Json encode(bool v) { return v; }
};

template <class T>
struct JsonCoder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T decode(const Json& j) {
    if constexpr (std::is_signed_v<T>) {
      return static_cast<T>(detail::readInteger(j, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
      return static_cast<T>(detail::readUnsigned(j, std::numeric_limits<T>::max()));
    }
  }
  static Json encode(T v) { return v; }
};

template <>
struct JsonCoder<double> {
  static double decode(const Json& j) {
    if (!j.is_number()) detail::throwTypeMismatch("Double", j);
    return j.get<double>();
  }
  static Json encode(double v) { return v; }
};

template <>
struct JsonCoder<std::string> {
  static std::string decode(const Json& j) {
    if (!j.is_string()) detail::throwTypeMismatch("String", j);
    return j.get<std::string>();
  }
  static Json encode(const std::string& v) { return v; }
};

template <>
struct JsonCoder<Json> {
  static Json decode(const Json& j) { return j; }
  static Json encode(const Json& v) { return v; }
};

// Dates as ISO-8601 text in whole seconds.
template <>
struct JsonCoder<Date> {
  static Date decode(const Json& j);
  static Json encode(Date v);
};

// UUIDs as upper-case text, read in either case.
template <>
struct JsonCoder<UUID> {
  static UUID decode(const Json& j);
  static Json encode(const UUID& v) { return v.string(); }
};

// Plain enumerations as their raw value.
template <RawEnum E>
struct JsonCoder<E> {
  static E decode(const Json& j) {
    if (!j.is_string()) detail::throwTypeMismatch("String", j);
    auto v = fromRawValue<E>(j.get_ref<const std::string&>());
    if (!v) detail::throwInvalidRawValue(j.get_ref<const std::string&>(), rawValues());
    return *v;
  }
  static Json encode(E v) { return std::string(rawValue(v)); }

 private:
  static constexpr auto rawValues() {
    std::array<std::string_view, std::size(RawValues<E>::table)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RawValues<E>::table[i].second;
    return out;
  }
};

template <class T>
struct JsonCoder<std::vector<T>> {
  static std::vector<T> decode(const Json& j);
  static Json encode(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(JsonCoder<T>::encode(e));
    return out;
  }
};

template <class T>
struct JsonCoder<std::map<std::string, T>> {
  static std::map<std::string, T> decode(const Json& j);
  static Json encode(const std::map<std::string, T>& v) {
    Json out = Json::object();
    for (const auto& [k, e] : v) out[k] = JsonCoder<T>::encode(e);
    return out;
  }
};

// ---- keyed reading of objects --------------------------------------------------

// Reads the members of one JSON object. Strict reads (`required`, `optional`)
// throw JsonDecodeError naming the key; tolerant reads (`value`) fall back to the
// given default when the key is missing, null or of another type.
class JsonReader {
 public:
  // Throws JsonDecodeError unless `object` is a JSON object.
  explicit JsonReader(const Json& object, std::string path = {});

  bool has(std::string_view key) const;  // present and not null
  const Json* find(std::string_view key) const;

  template <class T>
  T required(std::string_view key) const {
    const Json* j = find(key);
    if (j == nullptr) throw missingKey(key);
    return decodeAt<T>(key, *j);
  }

  // Absent or null reads as nothing; any other value must decode.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const Json* j = find(key);
    if (j == nullptr) return std::nullopt;
    return decodeAt<T>(key, *j);
  }

  // Absent or null reads as `fallback`; a present value of another shape throws.
  template <class T>
  T optionalOr(std::string_view key, T fallback) const {
    auto v = optional<T>(key);
    return v ? std::move(*v) : std::move(fallback);
  }

  // Tolerant: anything that does not decode reads as `fallback`.
  template <class T>
  T value(std::string_view key, T fallback) const {
    const Json* j = find(key);
    if (j == nullptr) return fallback;
    try {
      return JsonCoder<T>::decode(*j);
    } catch (const JsonDecodeError&) {
      return fallback;
    }
  }

  const Json& object() const { return object_; }
  const std::string& path() const { return path_; }
  std::string childPath(std::string_view key) const;

 private:
  template <class T>
  T decodeAt(std::string_view key, const Json& j) const {
    try {
      return JsonCoder<T>::decode(j);
    } catch (const JsonDecodeError& e) {
      throw rebase(key, e);
    }
  }
  JsonDecodeError missingKey(std::string_view key) const;
  JsonDecodeError rebase(std::string_view key, const JsonDecodeError& inner) const;

  const Json& object_;
  std::string path_;
};

// An enumeration with payloads is written as an object with exactly one key, the
// case name, whose value is the payload object ({} for a case without payload).
// Keys that are not among `caseNames` are ignored. Returns the case name and its
// payload; otherwise throws "Invalid number of keys found, expected one.",
// followed by the keys found and the case names, for a person to mend the file:
// `what` names the enumeration there ("step kind").
std::pair<std::string, const Json*> readSingleCase(const Json& json, std::span<const std::string_view> caseNames,
                                                   std::string_view what);
Json writeSingleCase(const std::string& caseName, Json payload = Json::object());

// Adds `key` to `object` only when `value` holds something.
template <class T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = JsonCoder<T>::encode(*value);
}

// ---- container decoding (needs the element coder) ------------------------------

template <class T>
std::vector<T> JsonCoder<std::vector<T>>::decode(const Json& j) {
  if (!j.is_array()) detail::throwTypeMismatch("Array", j);
  std::vector<T> out;
  out.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    try {
      out.push_back(JsonCoder<T>::decode(j[i]));
    } catch (const JsonDecodeError& e) {
      throw detail::elementDecodeError(i, e);
    }
  }
  return out;
}

template <class T>
std::map<std::string, T> JsonCoder<std::map<std::string, T>>::decode(const Json& j) {
  if (!j.is_object()) detail::throwTypeMismatch("Dictionary", j);
  std::map<std::string, T> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    try {
      out.emplace(it.key(), JsonCoder<T>::decode(it.value()));
    } catch (const JsonDecodeError& e) {
      throw JsonDecodeError(it.key() + (e.path().empty() ? "" : "." + e.path()), e.reason());
    }
  }
  return out;
}

}  // namespace platform
