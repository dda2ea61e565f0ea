// Judges every value of a shell step where it and each copy of it go. It
// reads the script and the code its shell reads again (eval, trap, aliases)
// into texts, follows the values through the copies the script makes
// (FlowShellFlow), and judges each placeholder and each reference to a
// variable that holds a value by what its place makes of it
// (FlowShellPlaces): a value is refused wherever a place would not take it as
// data. A script a command starts (sh -c, su -c, find -exec sh -c, xargs sh
// -c) is checked the same way as a script of its own, its positional
// parameters, environment and input standing for the values given to it.
// The binder runs it before it writes anything. Not thread-safe; one check
// per script.
//
// The checker's words:
// - occurrence: a placeholder, or a reference to a variable ("$n", "${1%.*}",
//   a bare name in arithmetic), in one text (FlowShellScan::Occurrence).
// - text: the script, or code its shell reads again (eval, trap, an alias's
//   body); each is read on its own, and a script a command starts is
//   checked as a script of its own.
// - level: one frame around an occurrence (a command's word, a substitution,
//   an arithmetic expansion, a part of "${…}", a here-document, quotes);
//   place: all of them, innermost first (FlowShellLevel, FlowShellPlace).
// - slot: what a level, or a whole place, makes of a value, from data to a
//   command to run (FlowShellSlot); the strictest level decides, and a value
//   is refused where its slot would not take it as data.
// - reading: how a shell family reads a text and what each place is to it
//   (FlowShellPlaces); a reading that cannot be sure takes the strictest slot.
// - copy: a value where the script carries it, away from its placeholder (a
//   variable, the environment, input, a parameter, output: FlowShellCarried);
//   carrier: one step of its way there, named in the refusal
//   (FlowShellCarrier).
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellBuiltCommands.hpp"
#include "ZivuZoveCore/Engine/FlowShellFlow.hpp"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zivuzove {

class FlowShellCheck {
 public:
  using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
  using Values = std::map<std::string, std::string, std::less<>>;  // expression -> value

  // `values` holds every placeholder's value; `depth` counts the shells
  // started around the script.
  FlowShellCheck(FlowShellFamily family, const Values& values, int depth = 0);

  // Checks `scan`, the reading of `source` (whose first line is line `line`
  // of the step's script), with what its shell starts with: the first value
  // that a place it reaches would not take as data.
  std::optional<Refusal> run(FlowShellScan scan, std::string_view source, FlowShellFlow::Start start,
                             std::size_t line = 1);

  // The script's own text, as `run` read it.
  const FlowShellText& script() const { return texts_.front(); }
  // The values `run` found the script prints.
  const FlowShellValues& printed() const { return printed_; }

 private:
  struct Finding {
    int tier = 0;  // 0: a placeholder where it is written; 1: a copy of a value
    std::size_t line = 0;
    std::size_t offset = 0;  // in the script, to order findings on one line
    Refusal refusal;
  };
  struct InnerScript {
    std::size_t text;
    std::size_t command;
    FlowShellCodeSite site;
  };

  void addText(FlowShellScan scan, std::string_view source, std::size_t line, std::optional<std::size_t> siteText,
               std::size_t siteCommand, bool built = false);
  void readCodeAgain(std::size_t from = 0);
  FlowShellFlow followBuiltCommands(const FlowShellFlow::Start& start);
  void judgeOccurrences(const FlowShellFlow& flow);
  void judgeUnreadScript(const FlowShellFlow& flow, const InnerScript& inner);
  void judgeUnreadCode(const FlowShellFlow& flow);
  Refusal startedScriptVerdict(const InnerScript& inner, FlowShellUnread why, FlowShellSlot slot) const;
  void judgeArithmeticWords(const FlowShellFlow& flow);
  void judgeStoredValues(const FlowShellFlow& flow, const FlowShellFlow::Start& start);
  void judgeInnerScripts(FlowShellFlow& flow);
  bool judgeInnerScript(FlowShellFlow& flow, const InnerScript& inner);
  void judgeOutputs(const FlowShellFlow& flow);
  void judgeCommandRunningCode(const FlowShellFlow& flow);
  void judgeUnsettled(const FlowShellFlow& flow, const FlowShellFlow::Start& start);
  bool splitsAt(const FlowShellText& text, const FlowShellScan::Occurrence& occurrence) const;
  void find(std::size_t text, std::size_t offsetInText, Refusal refusal, int tier = 1);
  void refuse(const FlowShellCarried& carried, Refusal verdict, std::size_t text, std::size_t offset, int tier = 1);
  template <typename Judge>
  Refusal verdictOf(std::size_t text, FlowShellSlot slot, Judge judge) const;
  static Refusal unreadVerdict(FlowShellUnread what, FlowShellSlot slot);
  std::size_t lineOf(std::size_t text, std::size_t offset) const;
  bool namesPrintf() const;
  std::size_t offsetInScript(std::size_t text, std::size_t offsetInText) const;
  std::string lineOfScript(std::size_t line) const;

  FlowShellFamily family_;
  const Values& values_;
  int depth_;
  std::deque<FlowShellText> texts_;
  std::deque<std::string> codes_;  // the code read again, which its texts refer to
  std::vector<InnerScript> innerScripts_;
  std::vector<InnerScript> unreadCode_;                    // code this shell reads again that is not read here
  std::map<std::size_t, FlowShellCarrier> builtCarriers_;  // text -> how the command line it holds was built
  // The commands those lines stand for, and the word of each that is the list.
  std::map<std::tuple<std::size_t, std::size_t>, std::size_t> builtCommands_;
  // Expansions (text, occurrence) that quote a value as one word into code
  // this shell reads again, where the value is judged instead.
  std::set<std::pair<std::size_t, std::size_t>> quotedIntoCode_;
  std::optional<Finding> first_;
  FlowShellValues printed_;
  bool innerScriptsSettled_ = true;  // the inner scripts stopped printing more within the rounds
};

}  // namespace zivuzove
