/*
 * Converts a language pack between JSON and its struct form. Both directions spell out the same
 * six key names, so a key renamed in one must be renamed in the other.
 */
#include "TarnKit/Localization/TarnLocalizationPack.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

TarnLocalizationPack TarnLocalizationPack::fromJSON(const platform::Json& json) {
  using Texts = std::map<std::string, std::string>;
  platform::JsonReader r(json);
  TarnLocalizationPack pack;
  // An absent key gives an empty text, false or an empty map, so an empty object reads as an empty
  // pack.
  pack.code = r.optionalOr<std::string>("code", "");
  pack.nativeName = r.optionalOr<std::string>("nativeName", "");
  pack.englishName = r.optionalOr<std::string>("englishName", "");
  pack.isRTL = r.optionalOr<bool>("isRTL", false);
  pack.strings = r.optionalOr<Texts>("strings", {});
  pack.templates = r.optionalOr<Texts>("templates", {});
  return pack;
}

platform::Json TarnLocalizationPack::toJSON() const {
  // Empty fields are written as well.
  platform::Json out = platform::Json::object();
  out["code"] = code;
  out["nativeName"] = nativeName;
  out["englishName"] = englishName;
  out["isRTL"] = isRTL;
  out["strings"] = platform::encodeJson(strings);
  out["templates"] = platform::encodeJson(templates);
  return out;
}

}  // namespace tarnkit
