// One search of a workflow's regular expression in a text that may come from
// anywhere (a file name, copied text, an earlier step's output). The condition
// evaluator and the trigger scheduler's clipboard patterns search through here,
// so that no pattern and text can hold the thread that asks (the folder
// watcher's queue, the scheduler's main queue) for longer than the bound.
// Safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace zivuzove {

// The work one search may do, in ICU's matcher steps: under half a second on an
// ordinary machine, a second or two on a slow one; far beyond what an ordinary
// pattern needs on a file name or a copied text (a megabyte is searched for a
// URL in a tenth of that), and a bound on one whose backtracking grows without
// end.
inline constexpr int regexSearchTimeLimit = 2000;

struct FlowRegexSearch {
  bool found = false;
  // Why the search stopped before it could tell (it then counts as not found);
  // empty when it could, and for a pattern that does not compile.
  std::string abandoned;

  // Searches `subject` for `pattern` (ICU syntax) anywhere; a pattern that does
  // not compile never matches.
  static FlowRegexSearch run(std::string_view pattern, std::string_view subject, bool caseInsensitive);
};

}  // namespace zivuzove
