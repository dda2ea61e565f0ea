#include "ZivuZoveCore/Engine/FlowShellOptionReader.hpp"

#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include <algorithm>
#include <utility>

namespace zivuzove {
namespace {

// A word that is not an option as the reading has it, but may be one when
// it runs: a placeholder's value begins it, or what the script computes
// begins it and a "-" follows ("$'-c'", which the lexer marks as computed,
// is -c to bash; "$x"-c is -c when x is empty).
bool maySpellOption(std::string_view word) {
  if (word.starts_with(flowShellPlaceholderMark)) return true;
  const std::size_t rest = word.find_first_not_of(std::string{flowShellExpansionMark});
  return rest > 0 && rest != std::string_view::npos && (word[rest] == '-' || word[rest] == '+');
}

bool looksLikeOption(const FlowShellProgram& program, std::string_view word) {
  if (word == "-") {
    return std::any_of(program.options.begin(), program.options.end(),
                       [](const FlowShellOption& o) { return o.letter == '-'; });
  }
  return word.size() > 1 && (word.front() == '-' || (program.plusOptions && word.front() == '+'));
}

const FlowShellOption* shortOption(const FlowShellProgram& program, char letter) {
  const auto found = std::find_if(program.options.begin(), program.options.end(),
                                  [&](const FlowShellOption& o) { return o.letter == letter; });
  return found == program.options.end() ? nullptr : &*found;
}

// The long option `name` (without "--"): written whole, or where the program
// allows it, as a prefix that names no other.
const FlowShellOption* longOption(const FlowShellProgram& program, std::string_view name) {
  const FlowShellOption* prefixed = nullptr;
  std::size_t matches = 0;
  for (const FlowShellOption& o : program.options) {
    if (o.name.empty()) continue;
    if (o.name == name) return &o;
    if (program.abbreviates && !name.empty() && std::string_view(o.name).starts_with(name)) {
      prefixed = &o;
      ++matches;
    }
  }
  return matches == 1 ? prefixed : nullptr;
}

// The option `anyLongOption` stands for: a name alone, or with its value after "=".
const FlowShellOption& anyLong() {
  static const FlowShellOption option{.letter = 0, .name = {}, .value = FlowShellOptionValue::attached};
  return option;
}
const FlowShellOption& numberAdjustment() {
  static const FlowShellOption option{.letter = '0', .name = {}, .value = FlowShellOptionValue::digits};
  return option;
}

// Reads the option word `word` (whole, or up to the placeholder when
// `complete` is false) standing at `at` into `r`; returns the option whose
// value is the next word, if any.
const FlowShellOption* readOptionWord(const FlowShellProgram& program, std::string_view word, std::size_t at,
                                      bool complete, FlowShellOptionReading& r) {
  if (word == "-" && complete) {
    r.given.push_back({shortOption(program, '-'), {}, at});
    return nullptr;
  }
  if (word.starts_with("--")) {
    const std::size_t eq = word.find('=');
    const std::string_view name = word.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
    if (!complete && eq == std::string_view::npos) {
      r.option = true;  // the value may write the option itself
      return nullptr;
    }
    if (flowShellHasMark(name)) {  // "--$name": any option
      r.cannotRead(word, true);
      return nullptr;
    }
    const FlowShellOption* option = longOption(program, name);
    if (!option && program.anyLongOption) option = &anyLong();
    if (!option || (eq != std::string_view::npos && !option->takesValue())) {
      r.cannotRead(word.substr(0, eq), false);
      return nullptr;
    }
    if (!complete) {
      r.valueOf = option;
      r.valueAt = eq + 1;
      return nullptr;
    }
    if (option->ends) r.ended = true;
    if (eq == std::string_view::npos &&
        (option->value == FlowShellOptionValue::required || option->value == FlowShellOptionValue::nextWord))
      return option;
    r.given.push_back({option, eq == std::string_view::npos ? std::string() : std::string(word.substr(eq + 1)), at});
    return nullptr;
  }
  if (program.numberOption && word.size() > 1 &&
      std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (complete) r.given.push_back({&numberAdjustment(), std::string(word.substr(1)), at});
    else r.valueOf = &numberAdjustment(), r.valueAt = 1;
    return nullptr;
  }
  // A program that reads one short option to a word takes a longer word
  // only where it lists it; where the value goes on with the word, it may
  // make any.
  if (program.separateShorts && (!complete || word.size() > 2)) {
    bool listed = false;
    flowShellForEachWord(program.shortWords, [&](std::string_view w) { listed = listed || word.substr(1) == w; });
    if (!listed || !complete) {
      r.cannotRead(word, !complete);
      return nullptr;
    }
  }
  for (std::size_t j = 1; j < word.size(); ++j) {
    const FlowShellOption* option = shortOption(program, word[j]);
    if (!option) {
      r.cannotRead(std::string{'-', word[j]}, false);
      return nullptr;
    }
    if (option->ends) r.ended = true;
    if (!option->takesValue()) {
      r.given.push_back({option, {}, at});
      continue;
    }
    if (option->value == FlowShellOptionValue::nextWord) {
      if (j + 1 == word.size() && complete) return option;
      if (j + 1 == word.size()) {
        r.valueOf = option;
        r.valueAt = j + 1;
        return nullptr;
      }
      r.given.push_back({option, {}, at});
      continue;
    }
    if (option->value == FlowShellOptionValue::digits) {
      std::size_t end = j + 1;
      while (end < word.size() && word[end] >= '0' && word[end] <= '9') ++end;
      if (!complete && end == word.size()) {
        r.valueOf = option;
        r.valueAt = j + 1;
        return nullptr;
      }
      r.given.push_back({option, std::string(word.substr(j + 1, end - j - 1)), at});
      j = end - 1;
      continue;
    }
    if (!complete) {
      r.valueOf = option;
      r.valueAt = j + 1;
      return nullptr;
    }
    if (j + 1 == word.size() && option->value == FlowShellOptionValue::required) return option;
    r.given.push_back({option, std::string(word.substr(j + 1)), at});
    return nullptr;
  }
  if (!complete) r.option = true;  // the value may add options of its own
  return nullptr;
}

}  // namespace

void FlowShellOptionReading::cannotRead(std::string_view word, bool computed) {
  if (!unknown) {
    unknownWord = word;
    unknownComputed = computed || flowShellHasMark(word);
  }
  unknown = true;
}

bool FlowShellOptionReading::has(FlowShellOptionRole role) const { return find(role) != nullptr; }

const FlowShellOptionReading::Given* FlowShellOptionReading::find(FlowShellOptionRole role) const {
  const auto found = std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.option->role == role; });
  return found == given.end() ? nullptr : &*found;
}

FlowShellOptionReading flowShellReadOptions(const FlowShellProgram& program, const std::vector<std::string>& words,
                                            std::size_t first, std::size_t target, std::string_view prefix,
                                            bool asOptions) {
  FlowShellOptionReading r;
  const FlowShellOption* pending = nullptr;  // an option whose value is the next word
  std::size_t pendingAt = 0;
  auto optionsOpen = [&] {
    if (r.ended) return false;
    return r.operands.empty() || program.permutes ||
           (program.optionsAmongOperands && r.operands.size() <= program.operandsBefore);
  };
  // tar's first word without "-" ("czf"): its letters are options, and the
  // words after it are the values of those that take one, in turn.
  std::vector<std::pair<const FlowShellOption*, std::size_t>> queued;
  const bool oldStyle =
      program.oldOptions && first < words.size() && !words[first].empty() && words[first].front() != '-';
  if (oldStyle && target == first) {
    r.option = true;  // the value writes the letters
    return r;
  }
  const std::size_t end = std::min(target, words.size());
  for (std::size_t k = first; k < end; ++k) {
    const std::string& word = words[k];
    if (oldStyle && k == first) {
      if (flowShellHasMark(word)) r.cannotRead(word, true);
      for (const char letter : word) {
        const FlowShellOption* option = shortOption(program, letter);
        if (!option) {
          r.cannotRead(std::string(1, letter), false);
        } else if (option->takesValue()) {
          queued.emplace_back(option, k);
        } else {
          r.given.push_back({option, {}, k});
        }
      }
      continue;
    }
    if (!queued.empty()) {
      r.given.push_back({queued.front().first, word, queued.front().second});
      queued.erase(queued.begin());
      continue;
    }
    // An option whose value is optional leaves an option after it alone.
    const bool optional = pending && pending->value == FlowShellOptionValue::nextWord;
    if (pending && !((asOptions || optional) && looksLikeOption(program, word))) {
      r.given.push_back({pending, word, pendingAt});
      pending = nullptr;
      continue;
    }
    if (optional) r.given.push_back({pending, {}, pendingAt});
    pending = nullptr;
    if (!optionsOpen() || !looksLikeOption(program, word)) {
      // A word a placeholder begins may be any option, and so may one the
      // script computes the start of.
      if (optionsOpen() && maySpellOption(word)) r.cannotRead(word, true);
      r.operands.push_back(k);
      continue;
    }
    if (word == "--") {
      r.ended = true;
      continue;
    }
    pending = readOptionWord(program, word, k, true, r);
    pendingAt = k;
  }
  if (!queued.empty() && target < words.size()) {
    r.valueOf = queued.front().first;
  } else if (target >= words.size() && prefix.empty()) {
    if (pending) r.given.push_back({pending, {}, pendingAt});
  } else if (pending) {
    r.valueOf = pending;
  } else if (optionsOpen() && !prefix.empty() && looksLikeOption(program, std::string(prefix) + "x")) {
    readOptionWord(program, prefix, target, false, r);
  } else {
    r.operand = r.operands.size() + 1;
    // Another placeholder, or what the script computes, begins the word: it
    // may be an option word.
    if (optionsOpen() && maySpellOption(prefix)) r.cannotRead(prefix, true);
    r.optionPlace = optionsOpen() && prefix.empty();
  }
  // An option whose value no role describes leaves the line unread, and a
  // value that names a program, the environment or a shell option is the
  // value's choice alone.
  auto undescribed = [](const FlowShellOption* o) { return o && o->role == FlowShellOptionRole::undescribed; };
  auto named = [](const FlowShellOption& o) { return o.name.empty() ? std::string{'-', o.letter} : "--" + o.name; };
  if (undescribed(r.valueOf)) r.cannotRead(named(*r.valueOf), false);
  for (const FlowShellOptionReading::Given& g : r.given) {
    if (undescribed(g.option)) r.cannotRead(named(*g.option), false);
  }
  // An option word ("-W lint") is read as the long option it names; one
  // whose value would be the next word, or that ends the options, is not
  // read here.
  for (std::size_t k = 0; k < r.given.size(); ++k) {
    if (r.given[k].option->role != FlowShellOptionRole::optionWord) continue;
    FlowShellOptionReading word;
    const std::string spelled = "--" + r.given[k].value;
    if (flowShellHasMark(spelled) || readOptionWord(program, spelled, r.given[k].word, true, word) || word.unknown ||
        word.ended || word.given.empty() || word.given.front().option->role == FlowShellOptionRole::optionWord) {
      r.cannotRead(spelled, flowShellHasMark(spelled));
      continue;
    }
    r.given.push_back(word.given.front());
  }
  // The value writes an option word itself.
  if (r.valueOf && r.valueOf->role == FlowShellOptionRole::optionWord) r.cannotRead(prefix, true);
  return r;
}

}  // namespace zivuzove
