// Reading of large stored documents that are one array (the workflow store, the
// run history) one element at a time. Parsing the whole text into one tree first
// made reading such a file cost several times its size in memory and most of its
// time in building and freeing that tree; here only one element's tree exists at
// a time, and the text is read in a single validating pass.
//
// The result is always what parsing the whole text with parseJson and visiting
// its elements would give, errors included: whenever the fast reader meets
// anything it does not take as it stands (a syntax error, nesting deeper than
// maxJsonDepth, a number out of range, a byte-order mark), the text is parsed
// again with parseJson, which throws the same JsonDecodeError as before or, when
// the text was valid after all, supplies the remaining elements. Called by the
// workflow store from any thread; no state between calls.
#pragma once

#include "Platform/Json/Json.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Calls `visit` with each element of the array that `text` holds, in order. Throws
// JsonDecodeError as parseJson would for text that is not JSON, and "Expected to
// decode Array ..." when it holds something else. An error that `visit` throws
// for one element is passed on with "[index]" put in front of its path, unless
// the text turns out not to be JSON, whose error then comes first, as it did when
// the whole document was parsed before any element was decoded.
void visitJsonArray(std::string_view text, const std::function<void(const Json& element)>& visit);

// decodeJson<std::vector<T>>(parseJson(text)), through visitJsonArray.
template <class T>
std::vector<T> decodeJsonArray(std::string_view text) {
  std::vector<T> out;
  visitJsonArray(text, [&](const Json& element) { out.push_back(JsonCoder<T>::decode(element)); });
  return out;
}

namespace detail {
// The reader without its fallback, for tests that compare it with parseJson:
// true when it read the whole text, having called `visit` for every element;
// false when it gave up, after visiting the elements before the one it stopped in.
bool visitJsonArrayFast(std::string_view text, const std::function<void(Json&& element)>& visit);
}  // namespace detail

}  // namespace platform
