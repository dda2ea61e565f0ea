/*
 * Turns the position of a refused value into what the refusal reports: the kind of place, the
 * construct that decides, a shortened command and the commands that carried the value there.
 * flowShellDescribeRefusal walks the levels of the place from the innermost outwards, asks
 * text.places to judge them again, and takes the first whose answer equals the slot it was given.
 * The slot must therefore come from a reading of the same text, or no level matches and the cause
 * is put down to the reference, a shell option or an alias. The other functions cut words and
 * lines down for display.
 */
#include "ZivuZoveCore/Engine/FlowShellRefusalSite.hpp"

#include "Platform/Text/Text.hpp"

#include <algorithm>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;

// The words of the command `index` as the scan keeps them, whether its output
// is given to another command (a pipe, a coprocess), and the first command
// its output is piped into (FlowShellScan::notSure when none).
const std::vector<std::string>& siteWords(const FlowShellScan& scan, std::size_t index) {
  // The result is a reference, so an index out of range needs an empty list that outlives the
  // call.
  static const std::vector<std::string> none;
  return index < scan.commands.size() ? scan.commands[index].words : none;
}
bool siteOutputRead(const FlowShellScan& scan, std::size_t index) {
  return index < scan.commands.size() && (!scan.commands[index].pipedInto.empty() || scan.commands[index].coprocess);
}
std::size_t sitePipedInto(const FlowShellScan& scan, std::size_t index) {
  return index < scan.commands.size() && !scan.commands[index].pipedInto.empty()
             ? scan.commands[index].pipedInto.front()
             : FlowShellScan::notSure;
}
// Takes the scan by value: the caller's scan keeps its pipes, and the copy can be judged as if
// this command's output went nowhere.
FlowShellScan siteWithoutPipeFrom(FlowShellScan scan, std::size_t index) {
  if (index < scan.commands.size()) {
    scan.commands[index].pipedInto.clear();
    scan.commands[index].coprocess = false;
  }
  return scan;
}

// A word of a command as a refusal shows it: a parameter that the script
// expands by its name ("$n", "$1") as written, anything else it computes (a
// substitution, "${…}", a placeholder) as "…".
std::string siteShownWord(std::string_view word) {
  std::string out;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char c = word[k];
    const bool named = k + 1 < word.size() && (flowShellIsNameChar(word[k + 1]) ||
                                               std::string_view("@*#?$!-").find(word[k + 1]) != std::string_view::npos);
    if (c == flowShellExpansionMark && named) {
      // Only the mark is replaced here; the name's characters follow as ordinary ones in the next
      // rounds.
      out += '$';
    } else if (c == flowShellExpansionMark || c == flowShellPlaceholderMark) {
      // Neighbouring computed parts share one ellipsis, so two placeholders in a row show as a
      // single "…".
      if (!out.ends_with("\u2026")) out += "\u2026";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string flowShellShownWords(const std::vector<std::string>& words, std::size_t end) {
  end = std::min(end, words.size());
  std::string out;
  for (std::size_t k = 0; k < end; ++k) {
    // Beyond six words only the first and the last four stay. With end 7, words 0, 3, 4, 5 and 6
    // are shown, and the ellipsis is added once, at word 1. The test on end also keeps end - 4
    // from wrapping below zero.
    if (end > 6 && k > 0 && k < end - 4) {
      if (k == 1) out += " \u2026";
      continue;
    }
    if (!out.empty()) out += ' ';
    out += siteShownWord(words[k]);
  }
  return out;
}

std::string flowShellLineAround(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  // With at 0, at - 1 would wrap and rfind would search the whole text, hence the separate case.
  // When at is on a line break, the line ending there is taken.
  const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const std::size_t end = std::min(text.find('\n', at), text.size());
  const std::string_view line = text.substr(begin, end - begin);
  constexpr std::size_t widest = 100, before = 40;
  if (platform::text::graphemeCount(line) <= widest) return platform::text::trimmed(line);
  const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(line);
  // The first boundary at most `before` characters ahead of the placeholder.
  const auto placeholder = std::upper_bound(bounds.begin(), bounds.end(), at - begin);
  // The boundary before the upper bound starts the character holding the placeholder. For
  // character 90 of a 200-character line, first is 50 and last 150, with both cuts marked; for
  // character 10, first is 0. The subtraction is unsigned and may wrap, but std::max converts it
  // back to a negative number, which becomes 0.
  const std::size_t first =
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (placeholder - bounds.begin()) - 1 - before));
  const std::size_t last = std::min(bounds.size() - 1, first + widest);
  std::string excerpt = platform::text::trimmed(line.substr(bounds[first], bounds[last] - bounds[first]));
  if (first > 0) excerpt = "\u2026" + excerpt;
  if (last + 1 < bounds.size()) excerpt += "\u2026";
  return excerpt;
}

void flowShellDescribeUnread(const FlowShellUnread& unread, Refusal& refusal) {
  refusal.place = Refusal::Place::commandName;
  refusal.source = Refusal::Source::unread;
  refusal.unread = unread.reason;
  refusal.command = unread.command;
  refusal.detail = unread.detail;
}

// Slots without a case of their own are told as arithmetic, so a new slot needs a case here if
// that wording does not suit it.
Refusal::Place flowShellPlaceOfSlot(FlowShellSlot slot) {
  switch (slot) {
    case FlowShellSlot::name: return Refusal::Place::variableName;
    case FlowShellSlot::code: return Refusal::Place::command;
    case FlowShellSlot::unread:
    case FlowShellSlot::command: return Refusal::Place::commandName;
    case FlowShellSlot::limit: return Refusal::Place::resourceLimit;
    case FlowShellSlot::operand: return Refusal::Place::option;
    case FlowShellSlot::localFile: return Refusal::Place::remoteFile;
    case FlowShellSlot::plainFile:
    case FlowShellSlot::operandFile: return Refusal::Place::openedFile;
    case FlowShellSlot::operandCode: return Refusal::Place::command;
    default: return Refusal::Place::arithmetic;
  }
}

Refusal::Place flowShellPlaceOfFailure(FlowShellSlot slot, std::string_view value) {
  using Slot = FlowShellSlot;
  // Such a slot sets two conditions. If the value passes the file one, the option one must be what
  // it fails; if it fails the file one, that is named, whether or not it also looks like an
  // option.
  if (slot == Slot::operandFile)
    slot = FlowShellPlaces::inert(Slot::plainFile, value) ? Slot::operand : Slot::plainFile;
  if (slot == Slot::operandCode) slot = FlowShellPlaces::inert(Slot::code, value) ? Slot::operand : Slot::code;
  return flowShellPlaceOfSlot(slot);
}

// The innermost level whose own reading is as strict as `slot` decides, and
// the command there.
void flowShellDescribeRefusal(const FlowShellText& text, std::size_t occurrence, FlowShellSlot slot, Refusal& refusal) {
  const FlowShellScan::Occurrence& o = text.scan.occurrences[occurrence];
  // The reference is passed as a pointer into the scan's own occurrence, so text must stay alive
  // and unchanged during the call.
  flowShellDescribeRefusal(text, o.place, o.reference ? &*o.reference : nullptr, o.offset, slot, refusal);
}

void flowShellDescribeRefusal(const FlowShellText& text, const FlowShellPlace& place,
                              const FlowShellReference* reference, std::size_t offset, FlowShellSlot slot,
                              Refusal& refusal) {
  using Source = Refusal::Source;
  const FlowShellScan& scan = text.scan;
  const FlowShellPlaces& places = *text.places;
  refusal.place = flowShellPlaceOfSlot(slot);
  if (place.uncertain) {
    refusal.source = Source::unsureReading;
    return;
  }
  // The levels the value reaches: up to a command whose output does not print it.
  std::size_t reached = place.levels.size();
  for (std::size_t k = 0; k < place.levels.size(); ++k) {
    // Entering level k through output counts only if the command of the level before it prints the
    // value; otherwise level k and those around it never receive it.
    if (k > 0 && place.levels[k].throughOutput && !places.printed(place.levels[k - 1], scan)) {
      reached = k;
      break;
    }
    if (place.levels[k].frame == Frame::arithmetic) {
      // The arithmetic level itself still counts, but nothing outside it does, since the value is
      // evaluated there.
      reached = k + 1;
      break;
    }
  }
  const auto end = place.levels.begin() + static_cast<std::ptrdiff_t>(reached);
  // The match is by equality, not by strictness, and the first hit is the innermost one.
  const auto deciding = std::find_if(
      place.levels.begin(), end, [&](const FlowShellLevel& level) { return places.levelSlot(level, scan) == slot; });
  // What the reading does not read there, as it met it.
  if (slot == FlowShellSlot::unread && deciding != end) {
    // The same level is judged a second time because the search above yields only a slot;
    // explainUnread records the reason while the judgement runs.
    FlowShellUnread unread =
        places.explainUnread([&] { return places.levelSlot(*deciding, scan); }).value_or(FlowShellUnread{});
    // What reads the code again, where the reading did not name it.
    if (unread.command.empty() && deciding->command < text.running.size())
      unread.command = text.running[deciding->command].name;
    flowShellDescribeUnread(unread, refusal);
    return;
  }
  // The commands whose output carried it there: what a command prints of
  // its own is its output where its pipeline decides.
  const auto printedBy = [&](std::size_t command) {
    const std::string name = command < text.running.size() ? text.running[command].name : std::string();
    refusal.carriers.push_back({.kind = Refusal::Carrier::Kind::output, .name = name, .line = 0});
  };
  if (deciding == place.levels.begin() && deciding != end && deciding->output) printedBy(deciding->command);
  // Runs up to and including the deciding level, or over all reached levels if none decides. If
  // level 1 decides and was entered through output, the command of level 0 is recorded as the
  // carrier.
  for (auto level = place.levels.begin() + 1; level < deciding + (deciding == end ? 0 : 1); ++level) {
    if (level->throughOutput) printedBy((level - 1)->command);
  }
  // No level is as strict: the reference's own form, or an alias or a shell
  // option before it that changed the reading.
  if (deciding == end) {
    if (reference && FlowShellPlaces::referenceSlot(*reference) == slot) {
      refusal.source = Source::parameterExpansion;
      refusal.command = "${" + reference->name + "\u2026}";
      return;
    }
    // An alias is the remaining explanation when the value stands before the point where shell
    // options change the reading.
    refusal.source = offset >= text.declarations.optionsChangeReadingFrom ? Source::shellOption : Source::alias;
    return;
  }
  const FlowShellLevel& level = *deciding;
  switch (level.frame) {
    case Frame::arithmetic: refusal.source = Source::arithmetic; return;
    case Frame::parameter:
      refusal.source = Source::parameterExpansion;
      refusal.command = "${" + level.parameterName + "\u2026}";
      return;
    case Frame::group:
      refusal.source = Source::globQualifier;
      refusal.command = "(" + siteShownWord(level.group) + "\u2026)";
      return;
    default: break;
  }
  const std::vector<std::string>& words = siteWords(scan, level.command);
  // Every word is compared, not just the first, so an opaque alias's name among the arguments also
  // counts.
  if (std::any_of(words.begin(), words.end(),
                  [&](const std::string& word) { return text.declarations.opaqueAliases.contains(word); })) {
    refusal.source = Source::alias;
    return;
  }
  // The commands its output is piped into, when they decide.
  if (siteOutputRead(scan, level.command) && places.levelSlot(level, siteWithoutPipeFrom(scan, level.command)) < slot) {
    // Judged again without its pipe, the level came out less strict, so a later stage decides.
    // This relies on FlowShellSlot being ordered from lenient to strict.
    refusal.source = Source::pipeline;
    refusal.command =
        flowShellShownWords(words, level.frame == Frame::hereBody || level.output ? words.size() : level.word + 1);
    std::size_t next = level.command;
    // Follows the first target of each stage. The bound on k ends the walk even if the links form
    // a loop, and a coprocess without a pipe adds no stage.
    for (std::size_t k = 0; k < scan.commands.size(); ++k) {
      next = sitePipedInto(scan, next);
      if (next == FlowShellScan::notSure) break;
      const std::vector<std::string>& stage = siteWords(scan, next);
      refusal.command += " | " + flowShellShownWords(stage, stage.size());
    }
    return;
  }
  if (level.frame == Frame::hereBody) {
    refusal.source = Source::hereDocumentReader;
    refusal.command = flowShellShownWords(words, words.size());
    return;
  }
  const std::size_t before = std::min(level.word, words.size());
  // True as well when no word comes before, so a value in the very first word is treated like one
  // after A=1.
  const bool assignments = std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(before),
                                       [](const std::string& word) { return flowShellShapeOf(word).assignment; });
  const FlowShellWordShape shape = flowShellShapeOf(level.prefix);
  // Only assignments come before and the word's own prefix opens none, so the value is in the
  // command's name.
  if (slot == FlowShellSlot::command && assignments && !shape.assignment && !shape.openSubscript) {
    refusal.source = Source::commandName;
    return;
  }
  if (assignments && (shape.assignment || shape.openSubscript)) {
    refusal.source = Source::assignment;
    // A prefix X= is shown as it is, while an open subscript such as a[ is completed to a[…]= so
    // that it reads as an assignment.
    refusal.command = siteShownWord(level.prefix) + (shape.assignment ? "" : "\u2026]=");
    return;
  }
  refusal.source = Source::command;
  // Only the words before the value's own word are shown; the word holding the value is left out.
  refusal.command = flowShellShownWords(words, before);
}

}  // namespace zivuzove
