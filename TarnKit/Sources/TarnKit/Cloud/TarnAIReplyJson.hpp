// Small readers of the JSON that chat back ends answer with, shared by the whole
// and the streamed completions of TarnAIClient: a member of an object, a text
// value, the first choice of an OpenAI-shaped reply and a line read as an object.
// Each answers nothing where the shape is not the expected one.
#pragma once

#include "Platform/Json/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarnkit::aireply {

// The member `key` of `object` when `object` is a JSON object and has it.
inline const platform::Json* member(const platform::Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

inline const std::string* text(const platform::Json* value) {
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

inline bool isArrayOfObjects(const platform::Json* value) {
  if (!value || !value->is_array()) return false;
  for (const auto& element : *value)
    if (!element.is_object()) return false;
  return true;
}

// The first choice of an OpenAI-shaped reply: `choices` must be a non-empty
// array of objects.
inline const platform::Json* firstChoice(const platform::Json& object) {
  const platform::Json* choices = member(object, "choices");
  if (!isArrayOfObjects(choices) || choices->empty()) return nullptr;
  return &(*choices)[0];
}

// `line` parsed as JSON when it is an object; anything else is nothing.
inline std::optional<platform::Json> parseObject(std::string_view line) {
  try {
    platform::Json parsed = platform::parseJson(line);
    if (parsed.is_object()) return parsed;
  } catch (const platform::JsonDecodeError&) {
  }
  return std::nullopt;
}

}  // namespace tarnkit::aireply
