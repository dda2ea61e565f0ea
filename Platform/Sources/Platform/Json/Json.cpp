/*
 * Turns JSON text into Json values, writes such values back as text, and converts single values
 * and object members to C++ types. Text passes a nesting check, then the library's parser, then a
 * check for a NUL byte, and a failure in any of them leaves as a JsonDecodeError. Writing walks
 * the value recursively and appends to one output string. A decoding error usually starts with an
 * empty path where the value was refused; the enclosing array or keyed reader catches it and puts
 * its own index or key in front.
 */
#include "Platform/Json/Json.hpp"
#include "Platform/Json/JsonStringWriter.hpp"

#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace platform {

// The base class is built first, so it still reads `path` before the move into path_ empties it.
// The path "steps[2]" with the message "bad" gives what() "steps[2]: bad", while reason_ stays
// "bad", so that an outer level can build a longer path without repeating the inner one.
JsonDecodeError::JsonDecodeError(std::string path, const std::string& message)
    : std::runtime_error(path.empty() ? message : path + ": " + message), path_(std::move(path)), reason_(message) {}

namespace {

// Finds where `text` opens its (maxJsonDepth + 1)th nested array or object,
// counting only brackets outside strings. The parser itself would build such a
// document without trouble; it is everything that walks the result afterwards
// that must not meet it.
std::optional<std::size_t> tooDeepAt(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Steps over the escaped character, so the quote in \" does not end the string. A backslash
      // as the last byte moves i past the end, which the loop condition handles.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 512, the 512th open bracket still passes and the 513th returns its offset.
      if (++depth > maxJsonDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The guard above keeps a stray closing bracket from wrapping the unsigned count. Brackets
      // are not matched by kind here; "[}" counts as closed and is left for the parser to refuse.
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Json parseJson(std::string_view text) {
  if (auto offset = tooDeepAt(text)) {
    throw JsonDecodeError({}, "The given data was not valid JSON. Arrays and dictionaries are nested more than " +
                                  std::to_string(maxJsonDepth) + " levels deep at byte " + std::to_string(*offset) +
                                  ".");
  }
  Json value;
  try {
    value = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Library exceptions are converted here, so that malformed text reaches the caller as the same
    // type as every other decoding failure.
    throw JsonDecodeError({}, std::string("The given data was not valid JSON. ") + e.what());
  }
  // The parser takes a NUL byte where a token may stand for the end of its
  // input, so that whatever followed one would be dropped without a word. A NUL
  // anywhere else fails above; one that got this far stands after the value,
  // where nothing but white space may.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw JsonDecodeError({}, "The given data was not valid JSON. A NUL byte follows the value at byte " +
                                  std::to_string(nul) + "; nothing but white space may follow it.");
  }
  return value;
}

// ---- writer --------------------------------------------------------------------

namespace {

// How many bytes the writer uses for one byte of a valid UTF-8 string.
std::size_t escapedByteSize(unsigned char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t': return 2;
    default: return c < 0x20 ? 6 : 1;
  }
}

void writeValidString(std::string& out, std::string_view s) {
  out.push_back('"');
  // The bytes must be unsigned here: as a signed char, a byte from 0x80 up would be negative, pass
  // the test for c < 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));  // UTF-8 passes through as is
        }
    }
  }
  out.push_back('"');
}

void writeString(std::string& out, std::string_view s) {
  // Valid text, the usual case, is written without a copy; a repaired copy is made only when the
  // check fails.
  if (text::isValidUTF8(s)) {
    writeValidString(out, s);
  } else {
    writeValidString(out, text::replacingInvalidUTF8(s));
  }
}

void writeDouble(std::string& out, double v) {
  // JSON has no notation for NaN or infinity. This is an invalid_argument, not a JsonDecodeError,
  // so handlers for decoding errors do not catch it.
  if (!std::isfinite(v)) throw std::invalid_argument("JSON cannot hold a non-finite number");
  // Whole numbers within the exactly representable range print as integers.
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
    // Below 2^53 the cast is exact: 3.0 is written as 3, and negative zero as 0. Such a number
    // parses back as an integer, which the decoder for double accepts as well.
    out += std::to_string(static_cast<long long>(v));
    return;
  }
  // Shortest round-trip digits; very large and very small magnitudes in exponent
  // form ("1e+20", "1e-05"), everything else in plain decimals, as stored files
  // written by the original writer have them.
  double magnitude = std::fabs(v);
  // Every double from 2^53 up is whole, so the upper bound catches exactly the finite numbers that
  // the integer branch above left over. 0.25 is written as 0.25, and 0.00005 as 5e-05.
  auto format =
      (magnitude >= 9007199254740992.0 || magnitude < 1e-4) ? std::chars_format::scientific : std::chars_format::fixed;
  // Shortest digits number at most 17, and fixed form is used only between 1e-4 and 2^53, so sign,
  // point and leading zeros fit with much room to spare.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, format);
  out.append(buf, end);
}

void newline(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// `depth` is the level of this value itself and matters only when pretty. The first line gets no
// indentation, because the caller has already placed the output where the value begins.
void writeValue(std::string& out, const Json& v, bool pretty, int depth) {
  switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    // Kept apart from the signed case, since values above the signed 64-bit maximum would
    // otherwise come out negative.
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: writeDouble(out, v.get<double>()); break;
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      // Without this case the pretty style would put a line break between the two brackets of an
      // empty array.
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(out, depth + 1);
        writeValue(out, e, pretty, depth + 1);
      }
      // The closing bracket returns to the array's own level. At depth 0, [1,2] becomes "[", two
      // lines indented by two spaces, and "]" at the margin.
      if (pretty) newline(out, depth);
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {  // std::map: keys sorted
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(out, depth + 1);
        writeString(out, it.key());
        out += pretty ? " : " : ":";
        writeValue(out, it.value(), pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out.push_back('}');
      break;
    }
    // Neither kind has a JSON text form, so writing stops instead of putting out something that
    // cannot be read back.
    case Json::value_t::binary:
    case Json::value_t::discarded: throw std::invalid_argument("JSON value cannot be written");
  }
}

// The phrases carry their article, because throwTypeMismatch sets them straight into "but found
// ... instead".
const char* typeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "a null value";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "a dictionary";
    default: return "something else";
  }
}

// A text from the document as a message quotes it: in double quotes, cut when
// long, for a key or value may be anything.
std::string quotedText(std::string_view text) {
  // The limit counts bytes, not characters. The ellipsis goes inside the closing quote and comes
  // on top of the limit.
  constexpr std::size_t longest = 80;
  if (text.size() <= longest) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text::prefixFittingBytes(text, longest)) + "\u2026\"";
}

// "a", "b" and "c"
template <class Texts>
std::string quotedList(const Texts& texts, std::string_view lastSeparator = ", ") {
  std::string out;
  std::size_t i = 0;
  for (const auto& t : texts) {
    // The last separator stands only before the final element, so two elements joined with " and "
    // get no comma at all.
    if (i > 0) out += i + 1 == std::size(texts) ? std::string(lastSeparator) : ", ";
    out += quotedText(t);
    ++i;
  }
  return out;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) { writeString(out, text); }

std::size_t jsonEscapedSize(std::string_view text) {
  // Measures the repaired text, as writeString would write it. The two quotes are not counted: a/b
  // gives 4, because the slash takes two bytes.
  if (!text::isValidUTF8(text)) return jsonEscapedSize(text::replacingInvalidUTF8(text));
  std::size_t size = 0;
  for (unsigned char c : text) size += escapedByteSize(c);
  return size;
}

std::size_t jsonEscapedPrefixLength(std::string_view text, std::size_t bytes) {
  std::size_t length = 0;
  std::size_t used = 0;
  while (length < text.size()) {
    const std::size_t next = escapedByteSize(static_cast<unsigned char>(text[length]));
    // An escape that does not fit whole is left out. For a/b and a budget of 3, a uses 1 and the
    // slash 2, so b no longer fits and the result is 2, a length in bytes of the unescaped text.
    if (used + next > bytes) break;
    used += next;
    ++length;
  }
  return length;
}

std::string writeJson(const Json& value, JsonStyle style) { return writeJson(value, style, 0); }

std::string writeJson(const Json& value, JsonStyle style, int depth) {
  std::string out;
  writeValue(out, value, style == JsonStyle::pretty, depth);
  return out;
}

// ---- single values -------------------------------------------------------------

namespace detail {

// The path is empty because only the callers further out know where the value stands.
void throwTypeMismatch(std::string_view expected, const Json& found) {
  throw JsonDecodeError({},
                        "Expected to decode " + std::string(expected) + " but found " + typeName(found) + " instead.");
}

JsonDecodeError elementDecodeError(std::size_t index, const JsonDecodeError& inner) {
  const std::string& inside = inner.path();
  std::string path = std::to_string(index);
  path.insert(path.begin(), '[');
  path.push_back(']');
  // An inner key needs a dot and an inner index does not: at index 2, "action" becomes
  // "[2].action" and "[0]" becomes "[2][0]".
  if (!inside.empty() && inside[0] != '[') path.push_back('.');
  path.append(inside);
  return JsonDecodeError(std::move(path), inner.reason());
}

void throwInvalidRawValue(const std::string& raw, std::span<const std::string_view> allowed) {
  throw JsonDecodeError({}, "Unknown value " + quotedText(raw) + "; expected one of: " + quotedList(allowed) + ".");
}

namespace {
[[noreturn]] void throwOutOfRange(const Json& j) {
  // Callers come here only after finding that the value is a number, so the dumped text is short.
  throw JsonDecodeError({}, "Parsed JSON number <" + j.dump() + "> does not fit.");
}
}  // namespace

std::int64_t readInteger(const Json& j, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  // In nlohmann::json is_number_integer() also holds for unsigned values, hence the second test; a
  // large unsigned value must not be read as signed.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    v = j.get<std::int64_t>();
  } else if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    // Compared as unsigned before the cast, which needs `max` to be non-negative. For an 8-bit
    // target, 200 is refused here, as it exceeds 127.
    if (u > static_cast<std::uint64_t>(max)) throwOutOfRange(j);
    v = static_cast<std::int64_t>(u);
  } else if (j.is_number_float()) {
    // The bounds below are -2^63, which fits, and 2^63, which does not, hence < on one side and >=
    // on the other. They must be tested before the cast, which is undefined for a double out of
    // range. NaN fails the first comparison.
    double d = j.get<double>();
    // A whole number written with a fraction ("2.0") still reads; 1.5 does not.
    if (d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) throwOutOfRange(j);
    v = static_cast<std::int64_t>(d);
  } else {
    throwTypeMismatch("Int", j);
  }
  if (v < min || v > max) throwOutOfRange(j);
  return v;
}

std::uint64_t readUnsigned(const Json& j, std::uint64_t max) {
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > max) throwOutOfRange(j);
    return u;
  }
  if (j.is_number_integer()) throwOutOfRange(j);  // negative
  if (j.is_number_float()) {
    double d = j.get<double>();
    // The bound is 2^64. The order of the tests matters: the cast on the right is reached only
    // once the value is known to be whole and in range.
    if (d != std::trunc(d) || d < 0 || d >= 1.8446744073709552e19 || static_cast<std::uint64_t>(d) > max)
      throwOutOfRange(j);
    return static_cast<std::uint64_t>(d);
  }
  throwTypeMismatch("UInt", j);
}

}  // namespace detail

Date JsonCoder<Date>::decode(const Json& j) {
  if (!j.is_string()) detail::throwTypeMismatch("String", j);
  auto d = parseISO8601(j.get_ref<const std::string&>());
  if (!d) {
    // The offending text is quoted along with two accepted forms, so that the message alone is
    // enough to correct a file edited by hand.
    throw JsonDecodeError({}, "Expected date string to be ISO8601-formatted. Found " +
                                  quotedText(j.get_ref<const std::string&>()) +
                                  "; a date is the date and time in whole seconds with a time zone, such as "
                                  "\"2025-01-06T09:00:00Z\" or \"2025-01-06T10:00:00+01:00\".");
  }
  return *d;
}

Json JsonCoder<Date>::encode(Date v) { return formatISO8601(v); }

UUID JsonCoder<UUID>::decode(const Json& j) {
  if (!j.is_string()) detail::throwTypeMismatch("String", j);
  auto u = UUID::parse(j.get_ref<const std::string&>());
  if (!u) throw JsonDecodeError({}, "Attempted to decode UUID from invalid UUID string.");
  return *u;
}

// ---- keyed reading -------------------------------------------------------------

JsonReader::JsonReader(const Json& object, std::string path) : object_(object), path_(std::move(path)) {
  // The reader holds a reference, not a copy, so the Json passed in must outlive it.
  if (!object_.is_object()) {
    try {
      detail::throwTypeMismatch("Dictionary", object_);
    } catch (const JsonDecodeError& e) {
      // The helper throws with an empty path; the same reason is thrown again under this reader's
      // own path.
      throw JsonDecodeError(path_, e.reason());
    }
  }
}

const Json* JsonReader::find(std::string_view key) const {
  auto it = object_.find(key);
  // Null counts as absent, so `required` reports such a key as missing and the other reads take
  // their default. The pointer returned leads into the object and is valid only as long as that
  // member is.
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool JsonReader::has(std::string_view key) const { return find(key) != nullptr; }

std::string JsonReader::childPath(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

JsonDecodeError JsonReader::missingKey(std::string_view key) const {
  // Carries the path of the object, not of the child, since the message already names the key.
  return JsonDecodeError(path_, "No value associated with key \"" + std::string(key) + "\".");
}

JsonDecodeError JsonReader::rebase(std::string_view key, const JsonDecodeError& inner) const {
  std::string p = childPath(key);
  // Under the key "steps", an inner path "[2].action" gives "steps[2].action", and an inner "name"
  // gives "steps.name".
  if (!inner.path().empty()) p += (inner.path()[0] == '[' ? "" : ".") + inner.path();
  return JsonDecodeError(p, inner.reason());
}

namespace {

// Why an object does not hold exactly one of `caseNames`, for a person to mend it.
[[noreturn]] void throwCaseCount(const Json& json, std::span<const std::string_view> caseNames, std::string_view what) {
  std::vector<std::string> cases, others;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const bool isCase = std::find(caseNames.begin(), caseNames.end(), it.key()) != caseNames.end();
    (isCase ? cases : others).push_back(it.key());
  }
  const std::string kind(what);
  std::string found;
  // readSingleCase calls this with no case or with several, never with exactly one, so the other
  // branch means that none was found.
  if (cases.size() > 1) {
    found = "Found the " + kind + "s " + quotedList(cases, " and ") + "; keep one of them.";
  } else {
    if (others.empty()) found = "Found no key";
    else if (others.size() == 1) found = "Found " + quotedText(others.front()) + ", which is not a " + kind;
    else found = "Found " + quotedList(others, " and ") + ", which are not " + kind + "s";
    found += "; a " + kind + " is one of: " + quotedList(caseNames) + ".";
  }
  throw JsonDecodeError({}, "Invalid number of keys found, expected one. " + found);
}

}  // namespace

std::pair<std::string, const Json*> readSingleCase(const Json& json, std::span<const std::string_view> caseNames,
                                                   std::string_view what) {
  if (!json.is_object()) detail::throwTypeMismatch("Dictionary", json);
  std::optional<Json::const_iterator> found;
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (std::find(caseNames.begin(), caseNames.end(), it.key()) == caseNames.end()) continue;
    // The scan goes on after the first match just to find a second one; two known cases are
    // refused rather than the first one winning.
    if (found) throwCaseCount(json, caseNames, what);
    found = it;
  }
  if (!found) throwCaseCount(json, caseNames, what);
  // The payload is a pointer into `json`, so the document must stay alive and unchanged while it
  // is used.
  return {found->key(), &found->value()};
}

// The counterpart of readSingleCase: the object gets exactly one key, so it reads back as long as
// caseName is among the names given there.
Json writeSingleCase(const std::string& caseName, Json payload) {
  Json out = Json::object();
  out[caseName] = std::move(payload);
  return out;
}

}  // namespace platform
