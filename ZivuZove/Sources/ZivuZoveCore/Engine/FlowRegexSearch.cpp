/*
 * Compiles a pattern and runs one bounded search with it, turning regex errors into a result that
 * callers can read without catching anything.
 */
#include "ZivuZoveCore/Engine/FlowRegexSearch.hpp"

#include "Platform/Text/Regex.hpp"

#include <optional>

namespace zivuzove {

FlowRegexSearch FlowRegexSearch::run(std::string_view pattern, std::string_view subject, bool caseInsensitive) {
  // Held outside the first try so that compiling and searching fail apart: a pattern error leaves
  // `abandoned` empty, a search error fills it.
  std::optional<platform::Regex> regex;
  try {
    regex.emplace(pattern, platform::RegexOptions{.caseInsensitive = caseInsensitive,
                                                  .multiline = false,
                                                  .dotMatchesLineSeparators = false,
                                                  .ignoreWhitespace = false,
                                                  .timeLimit = regexSearchTimeLimit});
  } catch (const platform::RegexError&) {
    return {};
  }
  try {
    return {.found = regex->search(subject), .abandoned = {}};
  } catch (const platform::RegexSearchAbandoned& e) {
    using Reason = platform::RegexSearchAbandoned::Reason;
    // Every reason but the time limit gets the memory text, so a new Reason needs a case here.
    return {.found = false,
            .abandoned = e.reason() == Reason::timeLimit ? "the search ran past its time limit"
                                                         : "the search needed more memory than it may use"};
  } catch (const platform::RegexError&) {
    return {.found = false, .abandoned = "the search failed"};
  }
}

}  // namespace zivuzove
