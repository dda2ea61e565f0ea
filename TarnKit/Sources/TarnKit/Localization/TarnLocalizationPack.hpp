// The JSON form of a language pack file: descriptive fields about the language
// plus the two maps that take part in resolution ("strings" and "templates").
// Read by TarnLocalizationStore; every key is optional when reading, unknown keys
// are ignored, and a key present with another JSON type fails the document.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

#include <map>
#include <string>

namespace tarnkit {

struct TarnLocalizationPack {
  std::string code;
  std::string nativeName;
  std::string englishName;
  bool isRTL = false;
  std::map<std::string, std::string> strings;    // key or English text -> translation
  std::map<std::string, std::string> templates;  // English pattern -> translated pattern

  static TarnLocalizationPack fromJSON(const platform::Json& json);  // throws JsonDecodeError
  platform::Json toJSON() const;                                     // all six keys
};

}  // namespace tarnkit
