#include "ZivuZoveCore/Engine/FlowShellFlow.hpp"

#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <algorithm>
#include <cctype>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using CarrierKind = FlowShellCarrier::Kind;

bool flowCommandFrame(Frame f) { return f == Frame::command || f == Frame::paren || f == Frame::backtick; }

// The positional parameters a reference's name stands for: "$1", "$@",
// "$*", zsh's argv and bash's BASH_ARGV.
bool namesPositional(std::string_view name) {
  return name == "@" || name == "*" || name == "argv" || name == "BASH_ARGV" ||
         (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// A name a value is stored into that the script computes: any variable may
// be the one.
constexpr std::string_view anyVariable = "\x01";

// Whether a command's words begin where a compound command ends, so that
// its redirections are the compound's: "done", "fi", "esac", "}", or none
// at all after a subshell's ")".
bool closesCompound(const std::vector<std::string>& words) {
  const std::string* first = flowShellNameWordOf(words);
  return !first || *first == "done" || *first == "fi" || *first == "esac" || *first == "}" || *first == "end";
}

bool isOptionWord(std::string_view word) { return word.size() > 1 && (word.front() == '-' || word.front() == '+'); }

// Whether the declaration builtin `name` exports what it names (export).
bool exportsNamed(std::string_view name) {
  const FlowShellDeclarationCommand* row = flowShellDeclarationCommand(name);
  return row && row->exports;
}

// Whether the builtin `name` takes set's option words, its operands being
// the positional parameters.
bool setsPositional(FlowShellFamily family, std::string_view name) {
  const FlowShellCommandWord* row = flowShellCommandWord(family, name);
  return row && row->optionWords == FlowShellOptionWords::letters;
}

// Whether a word of set sets an option that exports every variable
// assigned after it ("-a", "-o allexport").
bool exportsAll(FlowShellFamily family, const std::string& word) {
  if (word.starts_with('-') && !word.starts_with("--")) {
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (flowShellOptionExportsAll(family, std::string{'-', word[k]})) return true;
    }
  }
  return flowShellOptionExportsAll(family, word);
}

// The names a text holds as arithmetic reads them: "c" and "n" in "c+n[1]",
// "c" in "#c" (mksh), none in the base's digits of "16#ff".
std::set<std::string> namesIn(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const bool digits = p >= 2 && text[p - 1] == '#' && std::isalnum(static_cast<unsigned char>(text[p - 2])) != 0;
    if (!flowShellIsNameStart(text[p]) || (p > 0 && flowShellIsNameChar(text[p - 1])) || digits) continue;
    std::size_t end = p;
    while (end < text.size() && flowShellIsNameChar(text[end])) ++end;
    names.insert(text.substr(p, end - p));
    p = end;
  }
  return names;
}

}  // namespace

void FlowShellText::resolveCommands() {
  running.clear();
  running.reserve(scan.commands.size());
  for (const FlowShellCommand& command : scan.commands)
    running.push_back(places->resolve(command.words, command.words.size()));
}

bool FlowShellValues::add(const FlowShellCarried& carried) {
  for (const FlowShellCarried& item : items_) {
    if (item.expression == carried.expression) return false;
  }
  items_.push_back(carried);
  return true;
}

bool FlowShellValues::add(const FlowShellValues& values, const std::optional<FlowShellCarrier>& carrier) {
  bool changed = false;
  for (FlowShellCarried item : values.items_) {
    if (carrier) item.carriers.push_back(*carrier);
    changed = add(item) || changed;
  }
  return changed;
}

FlowShellFlow::FlowShellFlow(std::deque<FlowShellText>& texts,
                             const std::map<std::string, std::string, std::less<>>& placeholderValues, Start start)
    : texts_(texts), placeholderValues_(placeholderValues), start_(std::move(start)) {
  variables_ = start_.variables;
  exported_ = start_.exported;
  positional_[{ownParameters, ownParameters}] = start_.positional;
  readersInput_ = start_.input;
  splittingChanged_ = start_.variables.contains("IFS");
  // What every text declares about exports, whether it may change how words
  // split, and the commands each name runs.
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const FlowShellText& text = texts_[t];
    for (std::size_t c = 0; c < text.scan.commands.size(); ++c) {
      const FlowShellCommand& command = text.scan.commands[c];
      for (const std::string& word : command.words) {
        if (word.starts_with("IFS=") || word.starts_with("IFS+=") || word == "IFS" || word.starts_with("IFS[")) {
          splittingChanged_ = true;
        }
        // The names a variable's written text holds, which arithmetic
        // evaluating the variable evaluates in turn.
        const FlowShellWordShape shape = flowShellShapeOf(word);
        if (!shape.assignment) continue;
        namedIn_[shape.name].merge(namesIn(word.substr(word.find('=') + 1)));
      }
      if (command.arrayLiteral) continue;
      const FlowShellPlaces::Command& running = text.running[c];
      if (!running.name.empty()) calls_[running.name].emplace_back(t, c);
      // The names a command prints as written, which arithmetic reading its
      // output evaluates ("c=…; echo $(( $(echo c) ))"); code a command runs
      // or hands on is read as code where it runs.
      const bool printer =
          !running.name.empty() && !running.unsure && !running.program && text.places->codeSites(command.words).empty();
      for (std::size_t w = running.arguments; printer && w < command.words.size(); ++w) {
        const std::string& word = command.words[w];
        if (flowShellHasMark(word) || word.starts_with('-')) continue;  // an option's letters are no name it prints
        FlowShellLevel level;
        level.command = c;
        level.word = w;
        if (text.places->printsAt(level, text.scan)) printedNames_[{t, c}].merge(namesIn(word));
      }
      if (setsPositional(text.places->family(), running.name)) {
        for (std::size_t k = running.arguments; k < command.words.size(); ++k) {
          const std::string& word = command.words[k];
          exportAll_ = exportAll_ || exportsAll(text.places->family(), word) || flowShellHasMark(word);
        }
      }
      if (!flowShellIsDeclaration(running.name)) continue;
      bool exports = exportsNamed(running.name);
      for (std::size_t k = running.arguments; k < command.words.size(); ++k) {
        const std::string& word = command.words[k];
        if (isOptionWord(word)) {
          exports = exports || (word.front() == '-' && word.find('x') != std::string::npos);
          continue;
        }
        const std::string name = flowShellShapeOf(word).name;
        if (flowShellHasMark(word.substr(0, word.find('=')))) exportAll_ = exportAll_ || exports;
        else if (exports && !name.empty()) exported_.insert(name);
      }
    }
  }
}

void FlowShellFlow::run() {
  // The values only grow, and each expression is kept once per place: a few
  // rounds settle any script. The bound keeps a fault, or a script made to
  // hand values on round after round, from looping on; the caller refuses
  // what it could not follow to the end.
  constexpr int rounds = 64;
  for (int round = 0; round < rounds; ++round) {
    if (!step()) return;
  }
  settled_ = false;
}

std::size_t FlowShellFlow::lineOf(std::size_t text, std::size_t offset) const {
  const FlowShellText& t = texts_[text];
  const std::string_view source = t.source;
  offset = std::min(offset, source.size());
  return t.line + static_cast<std::size_t>(
                      std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

const FlowShellValues& FlowShellFlow::variable(const std::string& name) const {
  static const FlowShellValues none;
  const auto found = variables_.find(name);
  return found == variables_.end() ? none : found->second;
}

const FlowShellValues& FlowShellFlow::wordValues(std::size_t text, std::size_t command, std::size_t word) const {
  static const FlowShellValues none;
  const auto found = words_.find({text, command, word});
  return found == words_.end() ? none : found->second;
}

const FlowShellValues& FlowShellFlow::inputValues(std::size_t text, std::size_t command) const {
  static const FlowShellValues none;
  const auto found = inputs_.find({text, command});
  return found == inputs_.end() ? none : found->second;
}

const FlowShellValues& FlowShellFlow::positionalValues(std::size_t text, std::size_t command) const {
  static const FlowShellValues none;
  const auto found = positional_.find(positionalOf(text, command));
  return found == positional_.end() ? none : found->second;
}

FlowShellValues FlowShellFlow::arithmeticValues(const std::string& name) const {
  FlowShellValues values = namedValues(name);
  values.add(variable(std::string(anyVariable)));
  return values;
}

FlowShellValues FlowShellFlow::namedValues(const std::string& name) const {
  FlowShellValues values;
  std::set<std::string> seen{name};
  std::vector<std::string> due{name};
  while (!due.empty()) {
    const std::string next = due.back();
    due.pop_back();
    values.add(variable(next));
    const auto named = namedIn_.find(next);
    if (named == namedIn_.end()) continue;
    for (const std::string& inner : named->second) {
      if (seen.insert(inner).second) due.push_back(inner);
    }
  }
  return values;
}

std::map<std::string, FlowShellValues> FlowShellFlow::environmentOf(std::size_t text, std::size_t command) const {
  std::map<std::string, FlowShellValues> environment;
  for (const auto& [name, values] : variables_) {
    if (name == anyVariable || values.empty()) continue;
    if (exportAll_ || exported_.contains(name)) environment[name].add(values);
  }
  if (const auto own = commandEnvironment_.find({text, command}); own != commandEnvironment_.end()) {
    for (const auto& [name, values] : own->second) environment[name].add(values);
  }
  // The commands of a function run with what its callers put into the
  // environment for the call ("c=… f"), and theirs with their callers'.
  std::set<PositionalKey> seen;
  std::vector<CommandKey> due{{text, command}};
  while (!due.empty()) {
    const auto [t, c] = due.back();
    due.pop_back();
    const auto& functions = texts_[t].scan.functions;
    for (std::size_t f = 0; f < functions.size(); ++f) {
      if (c < functions[f].first || c > functions[f].last || functions[f].name.empty()) continue;
      if (!seen.insert({t, f}).second) continue;
      const auto calls = calls_.find(functions[f].name);
      if (calls == calls_.end()) continue;
      for (const CommandKey& call : calls->second) {
        if (const auto given = commandEnvironment_.find(call); given != commandEnvironment_.end()) {
          for (const auto& [name, values] : given->second) environment[name].add(values);
        }
        due.push_back(call);
      }
    }
  }
  return environment;
}

// The command nearest around an occurrence: a function defined inside a
// subshell or a substitution holds it, where the command the subshell stands
// in does not.
std::size_t FlowShellFlow::innermostCommandOf(const std::vector<FlowShellLevel>& levels) {
  for (const FlowShellLevel& level : levels) {
    if (flowCommandFrame(level.frame) || level.frame == Frame::hereBody) return level.command;
  }
  return 0;
}

std::optional<std::size_t> FlowShellFlow::innermostFunctionOf(std::size_t text, std::size_t command) const {
  const FlowShellText& t = texts_[text];
  std::optional<std::size_t> innermost;
  for (std::size_t f = 0; f < t.scan.functions.size(); ++f) {
    const FlowShellFunction& function = t.scan.functions[f];
    if (command < function.first || command > function.last) continue;
    if (!innermost || function.first >= t.scan.functions[*innermost].first) innermost = f;
  }
  return innermost;
}

FlowShellFlow::PositionalKey FlowShellFlow::positionalOf(std::size_t text, std::size_t command) const {
  const FlowShellText& t = texts_[text];
  if (const auto innermost = innermostFunctionOf(text, command)) return {text, *innermost};
  // Code read again outside its own functions uses the parameters of the
  // place that reads it.
  if (t.site) return positionalOf(t.siteText, t.siteCommand);
  return {ownParameters, ownParameters};
}

std::vector<FlowShellFlow::PositionalKey> FlowShellFlow::functionsNamed(const std::string& name) const {
  std::vector<PositionalKey> keys;
  if (name.empty()) return keys;
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const auto& functions = texts_[t].scan.functions;
    for (std::size_t f = 0; f < functions.size(); ++f) {
      if (functions[f].name == name) keys.emplace_back(t, f);
    }
  }
  return keys;
}

std::string FlowShellFlow::programOf(std::size_t text, std::size_t command) const {
  const FlowShellScan& scan = texts_[text].scan;
  if (command >= scan.commands.size()) return {};
  return texts_[text].running[command].name;
}

FlowShellValues FlowShellFlow::valuesOf(std::size_t text, std::size_t occurrence) const {
  FlowShellValues values;
  const FlowShellScan::Occurrence& o = texts_[text].scan.occurrences[occurrence];
  if (o.isPlaceholder()) {
    const std::string expression(o.placeholder.expression);
    const auto found = placeholderValues_.find(expression);
    values.add(
        {expression, found == placeholderValues_.end() ? std::string_view() : std::string_view(found->second), {}});
    return values;
  }
  const FlowShellReference& reference = *o.reference;
  using Form = FlowShellReference::Form;
  if (reference.form == Form::length || reference.form == Form::names || reference.name.empty()) return values;
  if (namesPositional(reference.name)) {
    const auto found = positional_.find(positionalOf(text, innermostCommandOf(o.place.levels)));
    if (found != positional_.end()) values.add(found->second);
    values.add(assignedArgv());
    if (reference.name == "0") {
      values.add(positional_.at({ownParameters, ownParameters}));
      values.add(variable("0"));  // what another name of $0 holds (BASH_ARGV0)
    }
    return values;
  }
  values.add(variable(reference.name));
  values.add(variable(std::string(anyVariable)));
  return values;
}

// zsh's argv is the positional parameters by another name: what the script
// assigns to it ("argv=(…)", "argv[1]=…", "set -A argv …") is in whichever
// list is in force there, the script's or a function's.
const FlowShellValues& FlowShellFlow::assignedArgv() const {
  static const FlowShellValues none;
  return texts_.front().places->family() == FlowShellFamily::zsh ? variable("argv") : none;
}

FlowShellValues FlowShellFlow::namedValuesOf(std::size_t text, std::size_t occurrence) const {
  FlowShellValues values;
  const FlowShellScan::Occurrence& o = texts_[text].scan.occurrences[occurrence];
  using Form = FlowShellReference::Form;
  if (!o.reference || (o.reference->form != Form::indirect && o.reference->form != Form::prompt &&
                       o.reference->flags.find_first_of("Pe") == std::string::npos))
    return values;
  // The parameters and the script's own variables come first, then those the
  // shell started with.
  if (const auto found = positional_.find(positionalOf(text, innermostCommandOf(o.place.levels)));
      found != positional_.end())
    values.add(found->second);
  values.add(positional_.at({ownParameters, ownParameters}));
  for (const auto& [name, held] : variables_) {
    if (!start_.variables.contains(name)) values.add(held);
  }
  for (const auto& [name, held] : variables_) values.add(held);
  return values;
}

bool FlowShellFlow::define(const std::string& name, const FlowShellValues& values, std::size_t line, bool exported) {
  if (name.empty()) return false;
  if (exported) exported_.insert(name);
  const std::string key = flowShellHasMark(name) ? std::string(anyVariable) : name;
  bool changed =
      variables_[key].add(values, FlowShellCarrier{.kind = CarrierKind::variable, .name = name, .line = line});
  for (const FlowShellParameterName& other : flowShellParameterNames()) {
    if (other.name != name || !other.families.has(texts_.front().places->family())) continue;
    changed = variables_[std::string(other.parameter)].add(
                  values, FlowShellCarrier{.kind = CarrierKind::variable, .name = name, .line = line}) ||
              changed;
  }
  return changed;
}

bool FlowShellFlow::toPositional(const PositionalKey& key, const FlowShellValues& values) {
  return positional_[key].add(values);
}

bool FlowShellFlow::toInput(std::size_t text, std::size_t command, const FlowShellValues& values) {
  return inputs_[{text, command}].add(values);
}

bool FlowShellFlow::reachesEnd(std::size_t text, std::size_t command, const FlowShellLevel* level,
                               const FlowShellValues& values, bool& changed) {
  const FlowShellText& t = texts_[text];
  if (level && !t.places->printsAt(*level, t.scan)) return false;
  bool ends = false;
  std::vector<bool> seen(t.scan.commands.size());
  std::vector<std::size_t> due{command};
  while (!due.empty()) {
    const std::size_t stage = due.back();
    due.pop_back();
    if (stage >= t.scan.commands.size() || seen[stage]) continue;
    seen[stage] = true;
    const FlowShellCommand& c = t.scan.commands[stage];
    FlowShellValues printed;
    printed.add(values, FlowShellCarrier{.kind = CarrierKind::output, .name = programOf(text, stage), .line = 0});
    // A coprocess's output may be read by any command of the shell.
    if (c.coprocess) changed = readersInput_.add(printed) || changed;
    if (c.pipedInto.empty()) ends = true;
    std::vector<std::size_t> readers = c.pipedInto;
    if (t.places->writesToDescriptor(stage, t.scan))
      readers.insert(readers.end(), t.scan.descriptorReaders.begin(), t.scan.descriptorReaders.end());
    for (std::size_t reader : readers) {
      changed = toInput(text, reader, printed) || changed;
      if (t.places->printsInput(reader, t.scan)) due.push_back(reader);
    }
  }
  return ends;
}

bool FlowShellFlow::addOutput(std::size_t text, std::size_t command, const FlowShellValues& values) {
  return outputs_[{text, command}].add(values);
}

bool FlowShellFlow::toOutputOf(std::size_t text, std::size_t command, const FlowShellValues& values) {
  const FlowShellText& t = texts_[text];
  // A function prints it when it is called.
  if (const auto function = innermostFunctionOf(text, command)) return functionOutputs_[{text, *function}].add(values);
  if (!t.alias.empty()) {
    // An alias's body runs where a command is named by it.
    bool changed = false;
    for (std::size_t user = 0; user < texts_.size(); ++user) {
      const auto& commands = texts_[user].scan.commands;
      for (std::size_t c = 0; c < commands.size(); ++c) {
        const std::string* name = flowShellNameWordOf(commands[c].words);
        if (name && *name == t.alias) changed = addOutput(user, c, values) || changed;
      }
    }
    return changed;
  }
  if (t.site) return addOutput(t.siteText, t.siteCommand, values);
  return printed_.add(values);
}

bool FlowShellFlow::follow(std::size_t text, std::size_t occurrence, const FlowShellValues& start) {
  const FlowShellScan::Occurrence& o = texts_[text].scan.occurrences[occurrence];
  if (o.place.comment) return false;
  return walk(text, o.place.levels, start, lineOf(text, o.begin));
}

bool FlowShellFlow::walk(std::size_t text, const std::vector<FlowShellLevel>& levels, const FlowShellValues& start,
                         std::size_t line) {
  FlowShellValues values = start;
  bool changed = false;
  bool lastEnds = true;  // the command of the level before gives it on as its output
  // A function's body prints to its calls, not where it is defined ("$(f(){
  // echo …;})" prints nothing): the walk ends where it leaves that body. zsh
  // runs an anonymous one where it stands.
  const FlowShellText& t = texts_[text];
  const std::size_t innermost = levels.empty() ? 0 : innermostCommandOf(levels);
  const std::optional<std::size_t> body = levels.empty() ? std::nullopt : innermostFunctionOf(text, innermost);
  const bool named = body && !t.scan.functions[*body].name.empty();
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const FlowShellLevel& level = levels[k];
    if (named && (flowCommandFrame(level.frame) || level.frame == Frame::hereBody || level.output) &&
        (level.command < t.scan.functions[*body].first || level.command > t.scan.functions[*body].last)) {
      if (lastEnds) changed = toOutputOf(text, innermost, values) || changed;
      return changed;
    }
    if (k > 0 && level.throughOutput) {
      if (!lastEnds) return changed;
      FlowShellValues printed;
      printed.add(values, FlowShellCarrier{
                              .kind = CarrierKind::output, .name = programOf(text, levels[k - 1].command), .line = 0});
      values = std::move(printed);
    }
    if (level.output) {
      lastEnds = reachesEnd(text, level.command, nullptr, values, changed);
      continue;
    }
    switch (level.frame) {
      case Frame::arithmetic: return changed;  // what it gives is a number
      case Frame::parameter:
        // A name, a subscript or an offset is no part of what the expansion gives.
        if (level.parameterPart != FlowShellParameterPart::word) return changed;
        if (level.parameterOperator == '=') changed = define(level.parameterName, values, line) || changed;
        continue;
      case Frame::group: continue;
      case Frame::hereBody:
        changed = toInput(text, level.command, values) || changed;
        lastEnds = reachesEnd(text, level.command, &level, values, changed);
        continue;
      default: break;
    }
    if (!flowCommandFrame(level.frame)) continue;
    changed = words_[{text, level.command, level.word}].add(values) || changed;
    // "$_" gives the last word of the command before.
    changed = define("_", values, line) || changed;
    if (level.feedsInput) {
      changed = toInput(text, level.command, values) || changed;
    } else if (level.redirectTarget) {
      return changed;  // a file's name: what the file holds is not the value
    } else {
      changed = defineInWord(text, level, values, line) || changed;
    }
    lastEnds = reachesEnd(text, level.command, &level, values, changed);
  }
  if (lastEnds && !levels.empty()) changed = toOutputOf(text, innermostCommandOf(levels), values) || changed;
  return changed;
}

bool FlowShellFlow::defineInWord(std::size_t text, const FlowShellLevel& level, const FlowShellValues& values,
                                 std::size_t line) {
  const FlowShellText& t = texts_[text];
  if (level.command >= t.scan.commands.size()) return false;
  const std::vector<std::string>& words = t.scan.commands[level.command].words;
  if (level.arrayLiteral) return define(*level.arrayLiteral, values, line);
  const FlowShellWordShape shape = flowShellShapeOf(level.prefix);
  const std::size_t w = std::min(level.word, words.size());
  const bool beforeName = std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(w),
                                      [](const std::string& word) { return flowShellShapeOf(word).assignment; });
  bool changed = false;
  if (beforeName && (shape.assignment || shape.openSubscript)) {
    if (!shape.assignment) return false;  // a subscript: an index, not a copy
    changed = define(shape.name, values, line);
    // An assignment before a command is in that command's environment.
    for (std::size_t k = w + 1; k < words.size(); ++k) {
      if (flowShellShapeOf(words[k]).assignment) continue;
      changed = commandEnvironment_[{text, level.command}][shape.name].add(
                    values, FlowShellCarrier{.kind = CarrierKind::environment, .name = shape.name, .line = line}) ||
                changed;
      break;
    }
    return changed;
  }
  const FlowShellPlaces::Command running = t.places->resolve(words, level.word, 0, level.prefix);
  // "env NAME=…", and the assignments other programs that run a command take.
  if (running.among && shape.assignment) {
    return commandEnvironment_[{text, level.command}][shape.name].add(
        values, FlowShellCarrier{.kind = CarrierKind::environment, .name = shape.name, .line = line});
  }
  if (running.name.empty() || running.unsure) return false;
  if (flowShellIsDeclaration(running.name)) {
    if (!shape.assignment) return false;
    bool exports = exportsNamed(running.name);
    for (std::size_t k = running.arguments; k < w; ++k) {
      if (isOptionWord(words[k]) && words[k].front() == '-' && words[k].find('x') != std::string::npos) exports = true;
    }
    return define(shape.name, values, line, exports);
  }
  if (running.name == "for" || running.name == "select") {
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(running.arguments);
    const auto last = words.begin() + static_cast<std::ptrdiff_t>(w);
    const auto in = std::find(first, last, "in");
    if (in == last) return false;
    for (auto name = first; name != in; ++name) changed = define(*name, values, line) || changed;
    return changed;
  }
  // A function of the script: its positional parameters.
  const std::vector<PositionalKey> functions = functionsNamed(running.name);
  for (const PositionalKey& key : functions) {
    FlowShellValues given;
    given.add(values, FlowShellCarrier{.kind = CarrierKind::argument, .name = running.name, .line = line});
    changed = toPositional(key, given) || changed;
  }
  if (!functions.empty()) return changed;
  // "set -- …" and "set …": the shell's own, or the function's.
  if (setsPositional(t.places->family(), running.name)) {
    bool operands = false;
    for (std::size_t k = running.arguments; k < w; ++k) {
      if (words[k] == "--" || !isOptionWord(words[k])) operands = true;
      if (!operands && (words[k] == "-o" || words[k] == "+o")) ++k;  // an option's name
    }
    if (operands || !isOptionWord(level.prefix)) {
      if (!level.prefix.starts_with('-') && !level.prefix.starts_with('+')) {
        changed = toPositional(positionalOf(text, level.command), values) || changed;
      }
    }
  }
  // Builtins that store it: printf -v, getopts' OPTARG, zformat …
  for (const std::string& name : t.places->storedInto(words, level.word, level.prefix)) {
    changed = define(name, values, line) || changed;
  }
  // … or keep it to give it back later (zstyle).
  if (const auto keeper = t.places->keptBy(words, level.word, level.prefix)) {
    changed =
        kept_[*keeper].add(values, FlowShellCarrier{.kind = CarrierKind::argument, .name = *keeper, .line = line}) ||
        changed;
  }
  return changed;
}

bool FlowShellFlow::readInput(std::size_t text, std::size_t command) {
  const FlowShellText& t = texts_[text];
  const FlowShellValues& values = inputs_[{text, command}];
  if (values.empty() || command >= t.scan.commands.size()) return false;
  const FlowShellCommand& c = t.scan.commands[command];
  const FlowShellPlaces::Command& running = t.running[command];
  // A compound command or a function gives its input to whatever reads
  // inside it ("{ read n; } <<< …", "while read n; do …; done < …"); a
  // command whose name is not known may be any of them.
  if (c.opensCompound || closesCompound(c.words) || running.unsure || !functionsNamed(running.name).empty()) {
    return readersInput_.add(values);
  }
  bool changed = false;
  const std::size_t line = lineOf(text, c.source);
  FlowShellValues given;
  given.add(values, FlowShellCarrier{.kind = CarrierKind::input, .name = running.name, .line = line});
  for (const std::string& name : t.places->readInto(c.words)) changed = define(name, given, line) || changed;
  return changed;
}

bool FlowShellFlow::step() {
  bool changed = false;
  for (std::size_t text = 0; text < texts_.size(); ++text) {
    const FlowShellScan& scan = texts_[text].scan;
    for (std::size_t k = 0; k < scan.occurrences.size(); ++k) {
      FlowShellValues values = valuesOf(text, k);
      values.add(namedValuesOf(text, k));
      if (!values.empty()) changed = follow(text, k, values) || changed;
    }
  }
  // A name a command prints stands for what the variable it names holds
  // where its output is evaluated: strictly, wherever that output goes.
  for (const auto& [key, names] : printedNames_) {
    FlowShellValues named;
    for (const std::string& name : names) named.add(namedValues(name));
    if (!named.empty()) changed = addOutput(std::get<0>(key), std::get<1>(key), named) || changed;
  }
  // What functions print is the output of their calls; what commands print
  // of their own goes where their output goes.
  for (const auto& [key, values] : functionOutputs_) {
    const FlowShellFunction& function = texts_[std::get<0>(key)].scan.functions[std::get<1>(key)];
    // zsh runs an anonymous function where it is defined.
    if (function.name.empty()) changed = addOutput(std::get<0>(key), function.first, values) || changed;
    const auto calls = calls_.find(function.name);
    if (calls == calls_.end()) continue;
    for (const CommandKey& call : calls->second)
      changed = addOutput(std::get<0>(call), std::get<1>(call), values) || changed;
  }
  const std::vector<std::pair<CommandKey, FlowShellValues>> printing(outputs_.begin(), outputs_.end());
  for (const auto& [key, values] : printing) {
    const auto [text, command] = key;
    const FlowShellCommand& c = texts_[text].scan.commands[command];
    if (!c.output.levels.empty()) changed = walk(text, c.output.levels, values, lineOf(text, c.source)) || changed;
  }
  std::vector<CommandKey> fed;
  for (const auto& [key, values] : inputs_) {
    if (!values.empty()) fed.push_back(key);
  }
  for (const CommandKey& key : fed) changed = readInput(std::get<0>(key), std::get<1>(key)) || changed;
  // Input that may reach any reader, and the parameters a loop or getopts
  // reads without naming them.
  for (std::size_t text = 0; text < texts_.size(); ++text) {
    const FlowShellText& t = texts_[text];
    for (std::size_t k = 0; k < t.scan.commands.size(); ++k) {
      const FlowShellCommand& c = t.scan.commands[k];
      if (c.arrayLiteral || c.words.empty()) continue;
      const std::size_t line = lineOf(text, c.source);
      std::string keeper;
      for (const std::string& name : t.places->givenBackInto(c.words, keeper)) {
        if (const auto found = kept_.find(keeper); found != kept_.end())
          changed = define(name, found->second, line) || changed;
      }
      if (!readersInput_.empty()) {
        const FlowShellPlaces::Command& running = t.running[k];
        FlowShellValues given;
        given.add(readersInput_, FlowShellCarrier{.kind = CarrierKind::input, .name = running.name, .line = line});
        for (const std::string& name : t.places->readInto(c.words)) changed = define(name, given, line) || changed;
      }
      const auto found = positional_.find(positionalOf(text, k));
      if (found == positional_.end() || found->second.empty()) continue;
      const FlowShellValues parameters = found->second;
      const FlowShellPlaces::Command& running = t.running[k];
      if ((running.name == "for" || running.name == "select") && running.arguments < c.words.size() &&
          std::find(c.words.begin(), c.words.end(), "in") == c.words.end()) {
        changed = define(c.words[running.arguments], parameters, line) || changed;
      }
      for (const std::string& name : t.places->positionalInto(c.words)) {
        changed = define(name, parameters, line) || changed;
      }
    }
  }
  return changed;
}

}  // namespace zivuzove
