// Regular expressions with ICU semantics (the same engine and syntax as the
// original's regular expressions): flags, capture groups, "$1" templates.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A search that could not tell whether the pattern matches: it ran past its time
// limit, or its backtracking needed more memory than a search may take.
class RegexSearchAbandoned : public RegexError {
 public:
  enum class Reason { timeLimit, memory };
  RegexSearchAbandoned(Reason reason, const std::string& what) : RegexError(what), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

struct RegexOptions {
  bool caseInsensitive = false;
  bool multiline = false;  // ^ and $ match at line breaks
  bool dotMatchesLineSeparators = false;
  bool ignoreWhitespace = false;  // comments and white space in the pattern
  // The work one search may do, in ICU's steps of its matching engine (each some
  // ten thousand of its operations, roughly a millisecond's work or less); a
  // search that needs more throws RegexSearchAbandoned. 0: no limit, for patterns
  // whose author also controls what they meet.
  int timeLimit = 0;
};

struct RegexMatch {
  // Byte ranges in the UTF-8 subject; a group that did not take part is nullopt.
  struct Range {
    std::size_t begin, end;
  };
  std::vector<std::optional<Range>> groups;  // [0] is the whole match
  std::string group(std::string_view subject, std::size_t index) const;
};

class Regex {
 public:
  // Throws RegexError for an invalid pattern.
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The searches throw RegexSearchAbandoned when one runs out (see RegexOptions).
  bool search(std::string_view subject) const;        // a match anywhere
  bool matchesWhole(std::string_view subject) const;  // the whole subject
  std::optional<RegexMatch> firstMatch(std::string_view subject) const;
  std::vector<RegexMatch> allMatches(std::string_view subject) const;

  // Replaces every match with `replacement`, where "$n" names a group and "\"
  // escapes the next character. Throws RegexError when a search cannot finish
  // (the backtracking stack runs out) rather than leave the rest unreplaced.
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
