#include "ZivuZoveCore/Engine/FlowShellCheck.hpp"

#include "ZivuZoveCore/Engine/FlowShellRefusalSite.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

namespace zivuzove {
namespace {

using Slot = FlowShellSlot;
using Frame = FlowShellFrame;
using CarrierKind = FlowShellCarrier::Kind;

// How often the command lines that lists run as commands are written again
// as what they do gives the lists more values.
constexpr int deepestBuilding = 6;

FlowShellScan scanned(std::string_view code, FlowShellFamily family) {
  FlowShellLexer lexer(
      code, FlowShellPlaces::dialect(family), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  return lexer.scan();
}

// The words after the first that the shell makes of a value outside quotes,
// split at blanks. Where the script may change IFS, any character may split
// it: the whole value stands for each word. A pattern character ends in a
// word, where it is no plain word and so is judged strictly.
std::vector<std::string_view> furtherWords(std::string_view value, bool splittingChanged, bool startsWord) {
  std::vector<std::string_view> words;
  if (splittingChanged) {
    if (!value.empty()) words.push_back(value);
    return words;
  }
  constexpr std::string_view blanks = " \t\n";
  std::size_t at = value.find_first_not_of(blanks);
  bool first = true;
  while (at != std::string_view::npos) {
    const std::size_t end = std::min(value.find_first_of(blanks, at), value.size());
    if (!first) words.push_back(value.substr(at, end - at));
    first = false;
    at = value.find_first_not_of(blanks, end);
  }
  // A lone word with a pattern may still become several names of files,
  // which begin with what the script writes before it, if anything.
  if (words.empty() && startsWord && value.find_first_of("*?[") != std::string_view::npos) words.push_back(value);
  return words;
}

std::string_view familyName(FlowShellFamily family) {
  switch (family) {
    case FlowShellFamily::bash: return "bash";
    case FlowShellFamily::zsh: return "zsh";
    case FlowShellFamily::ksh93: return "ksh";
    case FlowShellFamily::mksh: return "mksh";
    case FlowShellFamily::posh: return "posh";
    case FlowShellFamily::yash: return "yash";
    case FlowShellFamily::dash: return "dash";
    case FlowShellFamily::ash: return "ash";
    case FlowShellFamily::sh: return "sh";
  }
  return "sh";
}

bool checkCommandFrame(Frame f) { return f == Frame::command || f == Frame::paren || f == Frame::backtick; }

// The word of a test that "[[" opens before it and "]]" has not closed.
bool inDoubleBrackets(const std::vector<std::string>& words, std::size_t index) {
  bool open = false;
  for (std::size_t k = 0; k < index && k < words.size(); ++k) {
    if (words[k] == "[[") open = true;
    if (words[k] == "]]") open = false;
  }
  return open;
}

// What stands for an expansion that quotes its value as one word (occurrence
// `k`) in code read again, until its place there is known.
std::string quotedSentinel(std::size_t k) { return "{{quoted." + std::to_string(k) + "}}"; }

// The words of command `c` of `text` with each value that stands directly in
// them written back as its placeholder, so that code they hand to a shell to
// read holds the placeholder where the value goes, and each expansion that
// quotes a value as one word for `family` written as its sentinel (printf's
// only where `printfIsOwn`: no function or alias of the script takes its
// name). Nothing when a value's mark is not where its occurrence says.
std::optional<std::vector<std::string>> withPlaceholders(const FlowShellText& text, std::size_t c,
                                                         FlowShellFamily family, bool printfIsOwn) {
  std::vector<std::string> words = text.scan.commands[c].words;
  std::vector<std::tuple<std::size_t, std::size_t, std::string, char>> marks;  // word, offset, text, mark
  for (std::size_t k = 0; k < text.scan.occurrences.size(); ++k) {
    const FlowShellScan::Occurrence& o = text.scan.occurrences[k];
    if (o.place.comment || o.place.levels.empty()) continue;
    if (o.reference) {
      const FlowShellReference& r = *o.reference;
      if (!flowShellQuotesAsOneWord(r.quoting, family) || r.quotedAt >= o.place.levels.size()) continue;
      // Outside quotes, the quoted text is split and globbed before the code
      // is joined (a file named "'a'$(cmd)'b'" matches "'*'"); zsh does
      // neither unless an option the script sets says so.
      if (r.unquoted && (family != FlowShellFamily::zsh || o.offset >= text.declarations.optionsChangeReadingFrom))
        continue;
      if (r.quoting == FlowShellQuoting::printfQ && !printfIsOwn) continue;
      const FlowShellLevel& level = o.place.levels[r.quotedAt];
      if (!checkCommandFrame(level.frame) || level.command != c || level.redirectTarget || level.arrayLiteral ||
          level.inParameter || level.inSubstitution != (r.quotedAt > 0))
        continue;
      marks.emplace_back(level.word, level.prefix.size(), quotedSentinel(k), flowShellExpansionMark);
      continue;
    }
    const FlowShellLevel& level = o.place.levels.front();
    if (!checkCommandFrame(level.frame) || level.command != c || level.redirectTarget || level.arrayLiteral) continue;
    if (o.placeholder.end > text.source.size() || o.placeholder.begin >= o.placeholder.end) return std::nullopt;
    marks.emplace_back(level.word, level.prefix.size(),
                       std::string(text.source.substr(o.placeholder.begin, o.placeholder.end - o.placeholder.begin)),
                       flowShellPlaceholderMark);
  }
  // From the last, so that each offset still holds.
  std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) > std::tie(std::get<0>(b), std::get<1>(b));
  });
  for (const auto& [word, offset, written, mark] : marks) {
    if (word >= words.size() || offset >= words[word].size() || words[word][offset] != mark) return std::nullopt;
    words[word].replace(offset, 1, written);
  }
  return words;
}

// The code with each sentinel of `quoted` in it written as a plain reference
// in double quotes to the variable whose value it quotes, which is what the
// shell reads there: one word holding the value. Nothing where a sentinel
// stands where the quotes it brings would not be read as quotes (inside
// "…", where they are plain characters, in backquotes, which the value may
// end, in arithmetic, a here-document or a parameter's word). `used` gets
// the occurrences written.
std::optional<std::string> quotedAsWords(const std::string& code, const FlowShellText& text, FlowShellFamily family,
                                         std::vector<std::size_t>& used) {
  FlowShellScan scan = scanned(code, family);
  std::string written = code;
  std::vector<std::pair<std::size_t, std::size_t>> found;  // where, occurrence
  for (const FlowShellScan::Occurrence& o : scan.occurrences) {
    if (!o.isPlaceholder()) continue;
    const std::string_view expression(code.data() + o.placeholder.begin, o.placeholder.end - o.placeholder.begin);
    for (std::size_t k = 0; k < text.scan.occurrences.size(); ++k) {
      if (expression != quotedSentinel(k)) continue;
      const FlowShellPlace& place = o.place;
      const bool oneWord = !place.comment && !place.uncertain && !place.escaped && !place.literal &&
                           (place.innermost == Frame::command || place.innermost == Frame::paren) &&
                           std::ranges::all_of(place.levels, [](const FlowShellLevel& level) {
                             return level.frame == Frame::command || level.frame == Frame::paren;
                           });
      if (!oneWord) return std::nullopt;
      found.emplace_back(o.placeholder.begin, k);
    }
  }
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const std::size_t k = it->second;
    written.replace(it->first, quotedSentinel(k).size(), "\"${" + text.scan.occurrences[k].reference->name + "}\"");
    used.push_back(k);
  }
  // A sentinel the reading did not find as one is text of some other kind.
  if (written.find("{{quoted.") != std::string::npos) return std::nullopt;
  return written;
}

// Whether two readings of one command find the same sites.
bool sameSites(const std::vector<FlowShellCodeSite>& a, const std::vector<FlowShellCodeSite>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.sameShell == y.sameShell && x.family == y.family && x.arguments == y.arguments &&
           x.addsInput == y.addsInput && x.foundPaths == y.foundPaths;
  });
}

}  // namespace

FlowShellCheck::FlowShellCheck(FlowShellFamily family, const Values& values, int depth)
    : family_(family), values_(values), depth_(depth) {}

void FlowShellCheck::addText(FlowShellScan scan, std::string_view source, std::size_t line,
                             std::optional<std::size_t> siteText, std::size_t siteCommand, bool built) {
  FlowShellText& text = texts_.emplace_back();
  text.scan = std::move(scan);
  text.source = source;
  text.line = line;
  text.script = !siteText.has_value();
  text.site = siteText;
  text.siteText = siteText.value_or(0);
  text.siteCommand = siteCommand;
  text.declarations = FlowShellDeclarations::of(text.scan, family_, !siteText.has_value());
  int depth = depth_;
  if (siteText) {
    // Code the same shell reads again runs with what the script declares.
    const FlowShellDeclarations& outer = texts_.front().declarations;
    text.declarations.numeric.insert(outer.numeric.begin(), outer.numeric.end());
    text.declarations.arrays.insert(outer.arrays.begin(), outer.arrays.end());
    text.declarations.anyNumeric = text.declarations.anyNumeric || outer.anyNumeric;
    text.declarations.aliases.insert(outer.aliases.begin(), outer.aliases.end());
    text.declarations.aliasBodies.insert(outer.aliasBodies.begin(), outer.aliasBodies.end());
    // A command line built at run time runs where its list stands: its
    // program is the author's as much as one written there.
    depth = texts_[*siteText].places->depth() + (built ? 0 : 1);
  }
  text.places = FlowShellPlaces::nested(family_, text.declarations, depth);
  text.places->followInnerScripts();
  text.resolveCommands();
}

// The code each command hands to this shell to read again becomes a text of
// its own; the scripts it hands to shells it starts are checked later.
void FlowShellCheck::readCodeAgain(std::size_t from) {
  for (std::size_t t = from; t < texts_.size(); ++t) {
    for (std::size_t c = 0; c < texts_[t].scan.commands.size(); ++c) {
      const FlowShellCommand& command = texts_[t].scan.commands[c];
      if (command.arrayLiteral || command.words.empty()) continue;
      std::vector<FlowShellCodeSite> sites = texts_[t].places->codeSites(command.words);
      // Code that holds values where the script writes them is read with the
      // values in it, so that the copies it makes are followed as the
      // script's own; a value quoted as one word for this shell is read
      // there as a reference to its variable in double quotes.
      std::vector<std::size_t> quoted;
      if (std::any_of(sites.begin(), sites.end(), [](const auto& site) { return site.computed(); })) {
        if (const auto words = withPlaceholders(texts_[t], c, family_, !namesPrintf())) {
          std::vector<FlowShellCodeSite> written = texts_[t].places->codeSites(*words);
          if (sameSites(sites, written)) {
            for (std::size_t k = 0; k < sites.size(); ++k) {
              if (!sites[k].computed() || written[k].computed()) continue;
              if (written[k].code.find("{{quoted.") == std::string::npos) {
                sites[k].code = std::move(written[k].code);
              } else if (sites[k].sameShell && sites[k].family == family_) {
                if (auto code = quotedAsWords(written[k].code, texts_[t], family_, quoted)) sites[k].code = *code;
              }
            }
          }
        }
      }
      // Those values are judged where they stand in the code, once all of
      // it is read as texts of this shell.
      bool allRead = true;
      // A shell started with no script on its command line (one it reads from
      // a file or its input, or interactively) still reads the variables it
      // starts with: they are judged as those of a script with nothing in it.
      if (std::none_of(sites.begin(), sites.end(), [](const auto& site) { return !site.sameShell; })) {
        const FlowShellPlaces::Command& running = texts_[t].running[c];
        if (!running.unsure && running.program && running.program->kind == FlowShellProgramKind::shell) {
          innerScripts_.push_back({t, c, FlowShellCodeSite{.sameShell = false, .family = running.program->family}});
        } else if (!running.unsure && running.startsShell) {
          innerScripts_.push_back(
              {t, c, FlowShellCodeSite{.sameShell = false, .family = flowShellUnknownShell().family}});
        }
      }
      for (FlowShellCodeSite& site : sites) {
        if (!site.sameShell) {
          allRead = allRead && !site.computed();
          innerScripts_.push_back({t, c, std::move(site)});
          continue;
        }
        if (site.computed() || site.family != family_ || texts_[t].places->depth() + 1 >= flowShellDeepestReading) {
          allRead = false;
          unreadCode_.push_back({t, c, std::move(site)});
          continue;
        }
        const std::size_t line =
            texts_[t].line + static_cast<std::size_t>(std::count(
                                 texts_[t].source.begin(),
                                 texts_[t].source.begin() +
                                     static_cast<std::ptrdiff_t>(std::min(command.source, texts_[t].source.size())),
                                 '\n'));
        const std::string& kept = codes_.emplace_back(std::move(site.code));
        addText(scanned(kept, family_), kept, line, t, c);
        texts_.back().alias = std::move(site.alias);
      }
      if (allRead) {
        for (std::size_t k : quoted) quotedIntoCode_.emplace(t, k);
      }
    }
  }
}

// Whether a function or an alias of the script, or of code it reads again,
// is named printf, which "$(printf %q …)" would then run.
bool FlowShellCheck::namesPrintf() const {
  return std::ranges::any_of(texts_, [](const FlowShellText& text) {
    return text.declarations.aliases.contains("printf") ||
           std::ranges::any_of(text.scan.functions, [](const FlowShellFunction& f) { return f.name == "printf"; });
  });
}

std::size_t FlowShellCheck::offsetInScript(std::size_t text, std::size_t offsetInText) const {
  while (texts_[text].site) {
    const FlowShellText& t = texts_[text];
    const std::size_t command = t.siteCommand;
    text = t.siteText;
    offsetInText = command < texts_[text].scan.commands.size() ? texts_[text].scan.commands[command].source : 0;
  }
  return offsetInText;
}

// A placeholder refused where it is written comes first, so that what the
// author wrote there is named; then the first copy refused in the script.
void FlowShellCheck::find(std::size_t text, std::size_t offsetInText, Refusal refusal, int tier) {
  const std::size_t line = refusal.line;
  // A value in a command line built at run time got there by the function,
  // array or list that the shell ran as a command.
  for (std::size_t t = text;; t = texts_[t].siteText) {
    if (const auto built = builtCarriers_.find(t); built != builtCarriers_.end()) {
      refusal.carriers.insert(refusal.carriers.begin(), built->second);
      if (std::string shown = lineOfScript(refusal.line); !shown.empty()) refusal.lineText = std::move(shown);
    }
    if (!texts_[t].site) break;
  }
  const std::size_t offset = offsetInScript(text, offsetInText);
  // Where one value is both run as a command and possibly read as a number
  // (a command name computed at run time leaves any variable possibly
  // numeric), what the shell surely does with it is the command.
  const auto runs = [](const Refusal& r) {
    return r.place == Refusal::Place::command || r.place == Refusal::Place::commandName;
  };
  if (first_ && first_->refusal.expression == refusal.expression) {
    const bool firstRuns = runs(first_->refusal);
    if (firstRuns && refusal.place == Refusal::Place::arithmetic) return;
    if (!firstRuns && first_->refusal.place == Refusal::Place::arithmetic && runs(refusal)) {
      first_ = Finding{tier, line, offset, std::move(refusal)};
      return;
    }
  }
  if (first_ && std::tie(first_->tier, first_->line, first_->offset) <= std::tie(tier, line, offset)) return;
  first_ = Finding{tier, line, offset, std::move(refusal)};
}

// Whether the shell splits what a reference expands into words where it stands.
bool FlowShellCheck::splitsAt(const FlowShellText& text, const FlowShellScan::Occurrence& o) const {
  if (!o.reference || !o.reference->unquoted || o.place.levels.empty()) return false;
  // zsh splits an expansion only where "${=…}" asks it to.
  if (family_ == FlowShellFamily::zsh && o.reference->flags.find('=') == std::string::npos) return false;
  const FlowShellLevel& level = o.place.levels.front();
  if (!checkCommandFrame(level.frame) || level.doubleBracket || level.redirectTarget) return false;
  if (level.command >= text.scan.commands.size()) return true;
  const auto& words = text.scan.commands[level.command].words;
  const std::size_t w = std::min(level.word, words.size());
  if (level.arrayLiteral) return true;
  if (w == 1 && !words.empty() && words.front() == "case") return false;
  const FlowShellWordShape shape = flowShellShapeOf(level.prefix);
  if (!shape.assignment) return true;
  const bool beforeName = std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(w),
                                      [](const std::string& word) { return flowShellShapeOf(word).assignment; });
  if (beforeName) return false;
  // The declarations keep an assignment one word in the shells that read them
  // as assignments.
  const FlowShellPlaces::Command running = text.places->resolve(words, w, 0, level.prefix);
  const bool declarationWord = flowShellIsDeclaration(running.name);
  const bool keeps = family_ == FlowShellFamily::bash || family_ == FlowShellFamily::zsh ||
                     family_ == FlowShellFamily::ksh93 || family_ == FlowShellFamily::mksh ||
                     family_ == FlowShellFamily::dash || family_ == FlowShellFamily::ash;
  return !(declarationWord && keeps);
}

std::size_t FlowShellCheck::lineOf(std::size_t text, std::size_t offset) const {
  const FlowShellText& t = texts_[text];
  offset = std::min(offset, t.source.size());
  return t.line + static_cast<std::size_t>(
                      std::count(t.source.begin(), t.source.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The one way a refusal is made: `carried` meets what `verdict` says decides
// there (its place and source, the command, what is not read), at `offset`
// of the text `text`, which names the line unless the verdict names one.
void FlowShellCheck::refuse(const FlowShellCarried& carried, Refusal verdict, std::size_t text, std::size_t offset,
                            int tier) {
  verdict.expression = carried.expression;
  verdict.carriers.insert(verdict.carriers.begin(), carried.carriers.begin(), carried.carriers.end());
  if (verdict.line == 0 && text < texts_.size() && offset <= texts_[text].source.size()) {
    verdict.line = lineOf(text, offset);
    verdict.lineText = flowShellLineAround(texts_[text].source, offset);
  }
  find(text, offset, std::move(verdict), tier);
}

// What decides where the text `text` answers `slot`: the place it is told
// as, or, where the reading answers that it does not read the place, what
// it met there, as `judge` (the call that answered) shows.
template <typename Judge>
FlowShellCheck::Refusal FlowShellCheck::verdictOf(std::size_t text, FlowShellSlot slot, Judge judge) const {
  Refusal verdict;
  verdict.place = flowShellPlaceOfSlot(slot);
  if (slot == Slot::unread) {
    const auto unread = texts_[text].places->explainUnread(judge);
    flowShellDescribeUnread(unread.value_or(FlowShellUnread{}), verdict);
  }
  return verdict;
}

// What the check does not read, met by the check itself (a bound, a depth):
// `slot` is what it leaves the value there.
FlowShellCheck::Refusal FlowShellCheck::unreadVerdict(FlowShellUnread what, FlowShellSlot slot) {
  std::optional<FlowShellUnread> met;
  flowShellNotRead(std::move(what), &met);
  Refusal verdict;
  flowShellDescribeUnread(*met, verdict);
  verdict.place = flowShellPlaceOfSlot(slot);
  return verdict;
}

void FlowShellCheck::judgeOccurrences(const FlowShellFlow& flow) {
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const FlowShellText& text = texts_[t];
    for (std::size_t k = 0; k < text.scan.occurrences.size(); ++k) {
      const FlowShellScan::Occurrence& o = text.scan.occurrences[k];
      if (o.place.comment || quotedIntoCode_.contains({t, k})) continue;
      // The words of a command whose list runs as a command are judged in
      // the lines it becomes; the list itself, where it is written.
      if (!o.place.levels.empty() && checkCommandFrame(o.place.levels.front().frame)) {
        const auto built = builtCommands_.find({t, o.place.levels.front().command});
        if (built != builtCommands_.end() && built->second != o.place.levels.front().word) continue;
      }
      FlowShellValues values = flow.valuesOf(t, k);
      const bool named = o.reference && !o.reference->name.empty() &&
                         (o.reference->form == FlowShellReference::Form::arithmetic ||
                          o.reference->form == FlowShellReference::Form::value);
      // What "${!n}" and the like give of other variables meets the place
      // alone; n's own text is judged by the expansion's form too.
      const FlowShellValues given = flow.namedValuesOf(t, k);
      if (values.empty() && given.empty() && (!named || flow.arithmeticValues(o.reference->name).empty())) continue;
      const Slot placeSlot = text.places->slotOf(o.place, text.scan);
      Slot ownSlot = placeSlot;
      if (o.reference) ownSlot = flowShellStricter(ownSlot, FlowShellPlaces::referenceSlot(*o.reference));
      // Arithmetic evaluates the names a variable's text holds too.
      if (named && (ownSlot == Slot::arithmetic || ownSlot == Slot::limit))
        values.add(flow.arithmeticValues(o.reference->name));
      std::optional<Slot> split;
      if (splitsAt(text, o)) split = text.places->splitSlot(o.place.levels.front(), text.scan);
      std::vector<std::pair<FlowShellCarried, Slot>> judged;
      for (const FlowShellCarried& carried : values.items()) judged.emplace_back(carried, ownSlot);
      for (const FlowShellCarried& carried : given.items()) judged.emplace_back(carried, placeSlot);
      for (const auto& [carried, slot] : judged) {
        Slot deciding = slot;
        bool refused = !FlowShellPlaces::inert(slot, carried.value);
        // A word the split makes where a name is read (a declaration's
        // operand) is one name, or an error for a word that is none, unless it
        // is an option, or holds an assignment or a subscript.
        const bool startsWord = o.place.levels.front().prefix.empty();
        for (std::string_view word : split ? furtherWords(carried.value, flow.splittingChanged(), startsWord)
                                           : std::vector<std::string_view>()) {
          const bool harmless = *split == Slot::name ? word.find_first_of("=[") == std::string_view::npos &&
                                                           !word.starts_with('-') && !word.starts_with('+')
                                                     : FlowShellPlaces::inert(*split, word);
          if (refused || harmless) continue;
          refused = true;
          deciding = *split;
        }
        if (!refused) continue;
        Refusal verdict;
        if (deciding == slot) {
          flowShellDescribeRefusal(text, k, slot, verdict);
          if (slot != Slot::unread) verdict.place = flowShellPlaceOfFailure(slot, carried.value);
        } else {
          // The words the value splits into fall where the shell reads them otherwise.
          const FlowShellLevel& level = o.place.levels.front();
          verdict = verdictOf(t, deciding, [&] { return text.places->splitSlot(level, text.scan); });
          if (verdict.source != Refusal::Source::unread) {
            verdict.source = Refusal::Source::command;
            verdict.command = level.command < text.scan.commands.size()
                                  ? flowShellShownWords(text.scan.commands[level.command].words, level.word + 1)
                                  : std::string();
          }
        }
        const bool written = o.isPlaceholder() && carried.carriers.empty() && !text.site;
        refuse(carried, std::move(verdict), t, o.begin, written ? 0 : 1);
        break;
      }
    }
  }
}

// A name written bare in a word that the shell evaluates as arithmetic ("let
// n+1", "[[ n -gt 0 ]]", "a[i]=1", a "declare -i" value): the variable's
// value is evaluated there. After an alias whose body the reading cannot
// follow ("alias q='(('"), any word may be.
void FlowShellCheck::judgeArithmeticWords(const FlowShellFlow& flow) {
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const FlowShellText& text = texts_[t];
    for (std::size_t c = 0; c < text.scan.commands.size(); ++c) {
      const FlowShellCommand& command = text.scan.commands[c];
      for (std::size_t w = 0; w < command.words.size(); ++w) {
        const std::string& word = command.words[w];
        for (std::size_t p = 0; p < word.size(); ++p) {
          if (!flowShellIsNameStart(word[p])) continue;
          const char before = p > 0 ? word[p - 1] : ' ';
          std::size_t end = p;
          while (end < word.size() && flowShellIsNameChar(word[end])) ++end;
          const std::string name = word.substr(p, end - p);
          const bool bare = !flowShellIsNameChar(before) && before != flowShellExpansionMark && before != '$' &&
                            before != '#' && before != '.';
          const std::size_t at = p;
          p = end;
          if (!bare) continue;
          const FlowShellValues values = flow.arithmeticValues(name);
          if (values.empty()) continue;
          FlowShellLevel level;
          level.frame = Frame::command;
          level.command = c;
          level.word = w;
          level.prefix = word.substr(0, at);
          level.sequence = command.firstOccurrence;
          level.doubleBracket = inDoubleBrackets(command.words, w);
          level.arrayLiteral = command.arrayLiteral;
          const bool aliased = text.places->readAfterAliases(c, text.scan);
          const Slot slot = aliased ? Slot::command : text.places->levelSlot(level, text.scan);
          if (slot != Slot::arithmetic && slot != Slot::limit && !aliased) continue;
          for (const FlowShellCarried& carried : values.items()) {
            if (FlowShellPlaces::inert(slot, carried.value)) continue;
            Refusal verdict = verdictOf(t, slot, [&] { return text.places->levelSlot(level, text.scan); });
            if (verdict.source == Refusal::Source::unread) {
            } else if (aliased) {
              verdict.source = Refusal::Source::alias;
            } else if (flowShellShapeOf(level.prefix).assignment || flowShellShapeOf(level.prefix).openSubscript) {
              verdict.source = Refusal::Source::assignment;
              verdict.command = level.prefix;
            } else {
              verdict.source = Refusal::Source::command;
              verdict.command = flowShellShownWords(command.words, w);
            }
            refuse(carried, std::move(verdict), t, command.source);
            break;
          }
        }
      }
    }
  }
}

// A value stored into a variable the shell itself reads again (PS4, a
// numeric one, BASH_ENV the step's environment gives it …).
void FlowShellCheck::judgeStoredValues(const FlowShellFlow& flow, const FlowShellFlow::Start& start) {
  const FlowShellPlaces& places = *texts_.front().places;
  std::set<std::string> names;
  for (const auto& [name, values] : start.variables) names.insert(name);
  for (const FlowShellText& text : texts_) {
    for (const FlowShellCommand& command : text.scan.commands) {
      for (const std::string& word : command.words) {
        const std::string name = flowShellShapeOf(word).name;
        if (!name.empty()) names.insert(name);
      }
    }
  }
  for (const std::string& name : names) {
    const FlowShellValues& values = flow.variable(name);
    if (values.empty()) continue;
    // A name reference stores the name of the variable it refers to, which
    // its declaration judged as a name; one that names it plainly writes
    // what is stored through it into that variable, judged as such.
    const auto reference = texts_.front().declarations.references.find(name);
    if (reference != texts_.front().declarations.references.end() && reference->second.empty()) continue;
    for (const FlowShellCarried& carried : values.items()) {
      // What the shell starts with is judged by what the shell itself does
      // with the variable; what the script stores, by its declarations too.
      const bool fromStart = !carried.carriers.empty() &&
                             (carried.carriers.front().kind == CarrierKind::stepVariable ||
                              carried.carriers.front().kind == CarrierKind::environment) &&
                             carried.carriers.size() == 1;
      const Slot slot = places.storedValueSlot(name, !fromStart);
      if (FlowShellPlaces::inert(slot, carried.value)) continue;
      Refusal verdict = verdictOf(0, slot, [&] { return places.storedValueSlot(name, !fromStart); });
      std::size_t line = 0;
      for (const FlowShellCarrier& carrier : carried.carriers) {
        if (carrier.kind == CarrierKind::variable && carrier.name == name) line = carrier.line;
      }
      if (line > 0) {
        verdict.line = line;
        verdict.lineText = lineOfScript(line);
      }
      if (verdict.source == Refusal::Source::unread) {
      } else if (fromStart && line == 0) {
        verdict.source = Refusal::Source::startup;
        verdict.command = std::string(familyName(family_)) + " " + name;
      } else {
        verdict.source = Refusal::Source::assignment;
        verdict.command = name + "=";
      }
      // Named where the shell starts when no line of the script stores it.
      refuse(carried, std::move(verdict), 0, texts_.front().source.size() + 1);
      break;
    }
  }
}

// The text of a line of the script, trimmed.
std::string FlowShellCheck::lineOfScript(std::size_t line) const {
  const FlowShellText& script = texts_.front();
  if (line < script.line) return {};
  std::size_t at = 0;
  for (std::size_t k = script.line; k < line && at != std::string_view::npos; ++k) {
    at = script.source.find('\n', at);
    if (at != std::string_view::npos) ++at;
  }
  return at == std::string_view::npos ? std::string() : flowShellLineAround(script.source, at);
}

// The command lines that lists run as commands become (FlowShellBuiltCommands)
// are read as code the shell runs where the list stands. What those lines do
// may give the lists more values in turn: they are written again until they
// stay the same, and a script that does not settle is refused.
FlowShellFlow FlowShellCheck::followBuiltCommands(const FlowShellFlow::Start& start) {
  const std::size_t own = texts_.size();
  const std::size_t ownInner = innerScripts_.size();
  std::vector<FlowShellBuiltLine> built;
  for (int round = 0;; ++round) {
    FlowShellFlow flow(texts_, values_, start);
    flow.run();
    std::vector<FlowShellBuiltLine> lines = flowShellBuiltLines(texts_, own, flow);
    if (lines == built) return flow;
    if (round == deepestBuilding) {
      // The values in the lines that kept changing: only the empty one is taken.
      for (const FlowShellBuiltLine& unsettled : lines.empty() ? built : lines) {
        for (const auto& placeholder : FlowTemplateEngine::placeholders(unsettled.code)) {
          const auto value = values_.find(placeholder.expression);
          if (value == values_.end() || FlowShellPlaces::inert(Slot::command, value->second)) continue;
          Refusal verdict = unreadVerdict({.reason = FlowShellUnreadReason::builtLines}, Slot::command);
          verdict.line = unsettled.line;
          verdict.lineText = lineOfScript(verdict.line);
          refuse({.expression = value->first, .value = value->second, .carriers = {}}, std::move(verdict), 0, 0);
          return flow;
        }
      }
      return flow;
    }
    built = std::move(lines);
    builtCommands_.clear();
    for (const FlowShellBuiltLine& line : built) builtCommands_[{line.text, line.command}] = line.word;
    texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(own), texts_.end());
    innerScripts_.resize(ownInner);
    builtCarriers_.clear();
    for (const FlowShellBuiltLine& line : built) {
      const std::string& kept = codes_.emplace_back(line.code);
      addText(scanned(kept, family_), kept, line.line, line.text, line.command, true);
      builtCarriers_[texts_.size() - 1] = line.carrier;
    }
    readCodeAgain(own);
  }
}

// The scripts that commands start, checked as scripts with what they are
// given. What a script prints is its command's output, which may reach other
// scripts in turn: they are checked again until none prints more.
void FlowShellCheck::judgeInnerScripts(FlowShellFlow& flow) {
  // Past the deepest reading a script is not read: what it is given takes
  // the strictest place.
  if (depth_ + 1 >= flowShellDeepestReading) {
    for (const InnerScript& inner : innerScripts_) judgeUnreadScript(flow, inner);
    return;
  }
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    bool printedMore = false;
    for (const InnerScript& inner : innerScripts_) printedMore = judgeInnerScript(flow, inner) || printedMore;
    if (!printedMore) return;
    if (round + 1 < rounds) flow.run();
  }
  // What they printed last was never given to the scripts that read it.
  innerScriptsSettled_ = false;
}

// Whether the script printed more than the flow knew.
bool FlowShellCheck::judgeInnerScript(FlowShellFlow& flow, const InnerScript& inner) {
  const FlowShellText& text = texts_[inner.text];
  // Code computed at run time is not read; what the shell starts with is.
  static const std::string notRead;
  const std::string& code = inner.site.computed() ? notRead : inner.site.code;
  const FlowShellCommand& command = text.scan.commands[inner.command];
  const std::string& name = text.running[inner.command].name;
  const FlowShellCarrier given{.kind = CarrierKind::argument,
                               .name = name.empty() ? std::string("sh -c") : name + " -c",
                               .line = flow.lineOf(inner.text, command.source)};
  // find writes the names it finds wherever its found word stands in a
  // word; where that is the script's code, FlowShellPlaces judges them.
  const std::string_view found = inner.site.found;
  const auto holdsFound = [&](const std::string& word) {
    return !found.empty() && word.find(found) != std::string::npos;
  };
  FlowShellFlow::Start start;
  for (std::size_t argument : inner.site.arguments) {
    start.positional.add(flow.wordValues(inner.text, inner.command, argument), given);
    if (argument < command.words.size() && holdsFound(command.words[argument])) {
      for (std::size_t path : inner.site.foundPaths)
        start.positional.add(flow.wordValues(inner.text, inner.command, path), given);
    }
  }
  if (inner.site.addsInput) {
    start.positional.add(flow.inputValues(inner.text, inner.command), given);
  } else {
    start.input.add(flow.inputValues(inner.text, inner.command), given);
  }
  for (auto& [variable, values] : flow.environmentOf(inner.text, inner.command)) {
    start.variables[variable].add(values);
    start.exported.insert(variable);
  }
  const bool holdsValues = !FlowTemplateEngine::placeholders(code).empty();
  if (start.positional.empty() && start.input.empty() && start.variables.empty() && !holdsValues) return false;
  FlowShellCheck nested(inner.site.family, values_, depth_ + 1);
  const std::size_t line = flow.lineOf(inner.text, command.source);
  if (auto refusal = nested.run(scanned(code, inner.site.family), code, std::move(start), line)) {
    // What the shell starts with is named at the command that starts it.
    if (refusal->line == 0) {
      refusal->line = line;
      refusal->lineText = flowShellLineAround(text.source, command.source);
    }
    find(inner.text, command.source, std::move(*refusal));
  }
  return flow.addOutput(inner.text, inner.command, nested.printed());
}

// What a command prints of its own (a function of the script, the script of
// a shell it starts), judged where its output goes.
void FlowShellCheck::judgeOutputs(const FlowShellFlow& flow) {
  for (const auto& [key, values] : flow.outputs()) {
    const std::size_t t = std::get<0>(key);
    const std::size_t c = std::get<1>(key);
    const FlowShellText& text = texts_[t];
    const FlowShellCommand& command = text.scan.commands[c];
    if (command.output.levels.empty()) continue;
    // What "printf %q" prints into code read again is read there as a word.
    const auto quotes = [&](const auto& moved) {
      const FlowShellScan::Occurrence& o = text.scan.occurrences[moved.second];
      return moved.first == t && o.reference->quoting == FlowShellQuoting::printfQ &&
             o.place.levels.front().command == c;
    };
    if (std::ranges::any_of(quotedIntoCode_, quotes)) continue;
    const Slot slot = text.places->slotOf(command.output, text.scan);
    for (const FlowShellCarried& carried : values.items()) {
      if (FlowShellPlaces::inert(slot, carried.value)) continue;
      Refusal verdict;
      flowShellDescribeRefusal(text, command.output, nullptr, command.begin, slot, verdict);
      if (slot != Slot::unread) verdict.place = flowShellPlaceOfFailure(slot, carried.value);
      refuse(carried, std::move(verdict), t, command.source);
      break;
    }
  }
}

// An interpreter given program text that runs commands may run what it is
// given: a value on its input, or in a variable of its environment that the
// code names, is judged as a command (its arguments are, at their places).
// The variables every command gets (ZIVUZOVE_TEMPLATE_1 …) reach it only
// where its code names them.
void FlowShellCheck::judgeCommandRunningCode(const FlowShellFlow& flow) {
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const FlowShellText& text = texts_[t];
    for (std::size_t c = 0; c < text.scan.commands.size(); ++c) {
      const FlowShellCommand& command = text.scan.commands[c];
      if (command.arrayLiteral || command.words.empty()) continue;
      const FlowShellPlaces::Command& running = text.running[c];
      if (running.unsure ||
          !FlowShellPlaces::interpreterRunsCommands(running.program, command.words, running.arguments))
        continue;
      FlowShellValues given;
      given.add(flow.inputValues(t, c));
      for (const auto& [variable, values] : flow.environmentOf(t, c)) {
        if (FlowShellPlaces::interpreterRunsCommands(running.program, command.words, running.arguments, variable))
          given.add(values);
      }
      for (const FlowShellCarried& carried : given.items()) {
        if (FlowShellPlaces::inert(Slot::command, carried.value)) continue;
        Refusal verdict;
        verdict.place = flowShellPlaceOfSlot(Slot::command);
        verdict.source = Refusal::Source::command;
        verdict.command = flowShellShownWords(command.words, command.words.size());
        refuse(carried, std::move(verdict), t, command.source);
        break;
      }
    }
  }
}

// Where the flow or the inner scripts stopped at their bound with more to
// find, a value may be anywhere: every value of the script, and every one it
// starts with, is judged as a command.
void FlowShellCheck::judgeUnsettled(const FlowShellFlow& flow, const FlowShellFlow::Start& start) {
  if (flow.settled() && innerScriptsSettled_) return;
  // Named where it stands, or where the shell starts (past the script's end).
  auto unfollowed = [&](const FlowShellCarried& carried, std::size_t t, std::size_t at) {
    if (FlowShellPlaces::inert(Slot::command, carried.value)) return false;
    refuse(carried, unreadVerdict({.reason = FlowShellUnreadReason::rounds}, Slot::command), t, at, 0);
    return true;
  };
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const FlowShellScan& scan = texts_[t].scan;
    for (std::size_t k = 0; k < scan.occurrences.size(); ++k) {
      if (scan.occurrences[k].place.comment) continue;
      const FlowShellValues values = flow.valuesOf(t, k);
      for (const FlowShellCarried& carried : values.items()) {
        if (unfollowed(carried, t, scan.occurrences[k].begin)) break;
      }
    }
  }
  FlowShellValues given = start.positional;
  given.add(start.input);
  for (const auto& [variable, values] : start.variables) given.add(values);
  for (const FlowShellCarried& carried : given.items()) {
    if (unfollowed(carried, 0, texts_.front().source.size() + 1)) return;
  }
}

// A script started too deep to be read: any value given to it (its
// arguments, its input, its environment) is judged as a command.
void FlowShellCheck::judgeUnreadScript(const FlowShellFlow& flow, const InnerScript& inner) {
  const FlowShellText& text = texts_[inner.text];
  const FlowShellCommand& command = text.scan.commands[inner.command];
  FlowShellValues given;
  for (std::size_t argument : inner.site.arguments) given.add(flow.wordValues(inner.text, inner.command, argument));
  given.add(flow.inputValues(inner.text, inner.command));
  for (const auto& [variable, values] : flow.environmentOf(inner.text, inner.command)) given.add(values);
  for (const FlowShellCarried& carried : given.items()) {
    if (FlowShellPlaces::inert(Slot::command, carried.value)) continue;
    refuse(carried, startedScriptVerdict(inner, {.reason = FlowShellUnreadReason::readingDepth}, Slot::command),
           inner.text, command.source);
    return;
  }
}

// Code this shell reads again that is not read here (part of it computed at
// run time, or past the deepest reading) still names the variables it
// reads in its written text: where the computed part may put them is not
// known, so a value of one it names after a "$" takes the strictest place,
// and one it names bare only a number (an arithmetic reading would
// evaluate it).
void FlowShellCheck::judgeUnreadCode(const FlowShellFlow& flow) {
  const auto nameChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  for (const InnerScript& unread : unreadCode_) {
    const std::string& code = unread.site.code;
    const FlowShellUnread why{
        .reason = unread.site.computed() ? FlowShellUnreadReason::computedCode : FlowShellUnreadReason::readingDepth,
        .command = texts_[unread.text].running[unread.command].name};
    const auto judge = [&](const FlowShellValues& values, FlowShellSlot slot) {
      for (const FlowShellCarried& carried : values.items()) {
        if (FlowShellPlaces::inert(slot, carried.value)) continue;
        refuse(carried, startedScriptVerdict(unread, why, slot), unread.text,
               texts_[unread.text].scan.commands[unread.command].source);
        return true;
      }
      return false;
    };
    for (std::size_t at = 0; at < code.size();) {
      if (!nameChar(code[at]) || (at > 0 && nameChar(code[at - 1]))) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < code.size() && nameChar(code[end])) ++end;
      const std::string name = code.substr(at, end - at);
      std::size_t before = at;
      while (before > 0 && (code[before - 1] == '{' || code[before - 1] == '!' || code[before - 1] == '#')) --before;
      const bool expanded = before > 0 && code[before - 1] == '$';
      at = end;
      // A reference the command's own word expands is judged where it stands there.
      if (before > 0 && code[before - 1] == flowShellExpansionMark) continue;
      if (std::isdigit(static_cast<unsigned char>(name.front()))) {
        if (expanded && judge(flow.positionalValues(unread.text, unread.command), Slot::command)) break;
        continue;
      }
      if (judge(flow.variable(name), expanded ? Slot::command : Slot::arithmetic)) break;
    }
    // "$@" and "$*" hand on every positional parameter.
    if ((code.find("$@") != std::string::npos || code.find("$*") != std::string::npos ||
         code.find("${@") != std::string::npos || code.find("${*") != std::string::npos)) {
      judge(flow.positionalValues(unread.text, unread.command), Slot::command);
    }
  }
}

// What decides for a value given to code that a command hands on and the
// check does not read (`why`), which leaves it `slot`.
FlowShellCheck::Refusal FlowShellCheck::startedScriptVerdict(const InnerScript& inner, FlowShellUnread why,
                                                             FlowShellSlot slot) const {
  const FlowShellCommand& command = texts_[inner.text].scan.commands[inner.command];
  if (why.command.empty()) why.command = flowShellShownWords(command.words, command.words.size());
  return unreadVerdict(std::move(why), slot);
}

std::optional<FlowShellCheck::Refusal> FlowShellCheck::run(FlowShellScan scan, std::string_view source,
                                                           FlowShellFlow::Start start, std::size_t line) {
  addText(std::move(scan), source, line, std::nullopt, 0);
  readCodeAgain();
  FlowShellFlow flow = followBuiltCommands(start);
  judgeInnerScripts(flow);
  judgeUnreadCode(flow);
  judgeOccurrences(flow);
  judgeArithmeticWords(flow);
  judgeStoredValues(flow, start);
  judgeOutputs(flow);
  judgeCommandRunningCode(flow);
  judgeUnsettled(flow, start);
  printed_ = flow.printed();
  if (!first_) return std::nullopt;
  return std::move(first_->refusal);
}

}  // namespace zivuzove
