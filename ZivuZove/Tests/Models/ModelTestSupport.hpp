// Small helpers shared by the model tests: JSON from text, and the start of the
// rejection text of an enumeration object with none or several case keys.
#pragma once

#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zivuzove::testing {

inline const std::string kKeyCountMessage = "Invalid number of keys found, expected one.";

inline platform::Json json(const std::string& text) { return platform::parseJson(text); }

// The reason of the decoding error that `decode` throws, or "" when it succeeds.
template <class Decode>
std::string rejection(Decode&& decode) {
  try {
    decode();
  } catch (const platform::JsonDecodeError& e) {
    return e.reason();
  }
  return {};
}

}  // namespace zivuzove::testing
