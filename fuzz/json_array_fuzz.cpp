// libFuzzer entry for the streaming array reader of the stores. It must agree with
// the whole-document parser on every input: the same elements in the same order,
// or the same error. A difference, a crash, a sanitizer report or a hang is a fault.
//   json_array_fuzz -max_total_time=300 corpus/ fuzz/json-seeds/
#include "Platform/Json/JsonArrayReader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Reading {
  std::vector<platform::Json> elements;
  std::optional<std::string> error;
};

Reading throughParser(std::string_view text) {
  Reading reading;
  try {
    const platform::Json document = platform::parseJson(text);
    if (!document.is_array()) return {{}, "not an array"};
    for (const auto& element : document) reading.elements.push_back(element);
  } catch (const platform::JsonDecodeError& e) {
    reading.error = e.what();
  }
  return reading;
}

Reading throughReader(std::string_view text, bool& notAnArray) {
  Reading reading;
  try {
    platform::visitJsonArray(text, [&](const platform::Json& element) { reading.elements.push_back(element); });
  } catch (const platform::JsonDecodeError& e) {
    reading.error = e.what();
    notAnArray = std::string_view(e.what()).find("Expected to decode Array") != std::string_view::npos;
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reading expected = throughParser(text);
  bool notAnArray = false;
  const Reading read = throughReader(text, notAnArray);
  if (expected.error == "not an array") {
    if (!notAnArray) std::abort();
    return 0;
  }
  if (read.error != expected.error) std::abort();
  // Elements before a syntax error may have been visited; without an error, all
  // of them and nothing else.
  if (!expected.error && read.elements != expected.elements) std::abort();

  // The fast path alone: whatever it visits before it gives up is what the parser saw.
  std::vector<platform::Json> fast;
  const bool whole =
      platform::detail::visitJsonArrayFast(text, [&](platform::Json&& element) { fast.push_back(std::move(element)); });
  if (fast.size() > expected.elements.size() && !expected.error) std::abort();
  for (std::size_t i = 0; i < fast.size() && i < expected.elements.size(); ++i) {
    if (fast[i] != expected.elements[i]) std::abort();
  }
  if (whole && (expected.error || fast.size() != expected.elements.size())) std::abort();
  return 0;
}
