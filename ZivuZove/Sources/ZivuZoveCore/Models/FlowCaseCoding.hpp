// JSON form shared by the model's enumerations with payloads (triggers, condition
// kinds, action kinds): an object with one case-name key whose value is the payload
// object. Keys that are not case names are ignored, so a document may carry extra
// keys beside the case; none or several case keys reject it.
//
// Each payload struct of the variant declares
//     static constexpr std::string_view caseName = "…";
//     static T fromPayload(const platform::JsonReader& payload);
//     platform::Json payloadJSON() const;
#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zivuzove::detail {

template <class Variant>
struct CaseCoding;

template <class... Cases>
struct CaseCoding<std::variant<Cases...>> {
  using Value = std::variant<Cases...>;
  static constexpr std::array<std::string_view, sizeof...(Cases)> caseNames = {Cases::caseName...};

  // `what` names the enumeration in the message for an object without exactly
  // one case key ("step kind").
  static Value decode(const platform::Json& json, std::string_view what) {
    const auto [name, payload] = platform::readSingleCase(json, caseNames, what);
    std::optional<Value> out{};
    static_cast<void>(
        ((name == Cases::caseName ? (out.emplace(readCase<Cases>(name, *payload)), true) : false) || ...));
    return std::move(*out);
  }

  static platform::Json encode(const Value& value) {
    return std::visit(
        [](const auto& payload) {
          return platform::writeSingleCase(std::string(payload.caseName), payload.payloadJSON());
        },
        value);
  }

  static std::string_view caseName(const Value& value) {
    return std::visit([](const auto& payload) { return payload.caseName; }, value);
  }

 private:
  template <class Case>
  static Case readCase(const std::string& name, const platform::Json& payload) {
    platform::JsonReader reader(payload, name);
    return Case::fromPayload(reader);
  }
};

}  // namespace zivuzove::detail
