#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"

#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include <charconv>
#include <vector>

namespace zivuzove {
namespace {

bool isPlainName(std::string_view s) {
  if (s.empty() || !flowShellIsNameStart(s.front())) return false;
  for (char c : s) {
    if (!flowShellIsNameChar(c)) return false;
  }
  return true;
}

// The script cut into rough words, quotes dropped: good enough to find the
// declarations, which are plain words in any script that works.
std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> result;
  std::string token;
  auto flush = [&] {
    if (!token.empty()) result.push_back(std::move(token));
    token.clear();
  };
  for (char c : text) {
    if (c == '"' || c == '\'' || c == '\\') continue;
    if (flowShellEndsWord(c)) {
      flush();
      if (c != ' ' && c != '\t') result.emplace_back(1, c);
      continue;
    }
    token += c;
  }
  flush();
  return result;
}

std::vector<std::string> range(std::string_view from, std::string_view to) {
  std::vector<std::string> out;
  int a = 0, b = 0;
  const bool numbers = std::from_chars(from.data(), from.data() + from.size(), a).ptr == from.data() + from.size() &&
                       std::from_chars(to.data(), to.data() + to.size(), b).ptr == to.data() + to.size();
  if (numbers && !from.empty() && !to.empty()) {
    for (int n = a; (a <= b ? n <= b : n >= b) && out.size() < 1000; n += a <= b ? 1 : -1) {
      out.push_back(std::to_string(n));
    }
    return out;
  }
  if (from.size() == 1 && to.size() == 1) {
    const char x = from.front(), y = to.front();
    for (int c = x; x <= y ? c <= y : c >= y; c += x <= y ? 1 : -1) out.emplace_back(1, static_cast<char>(c));
    return out;
  }
  return {};
}

}  // namespace

bool flowShellIsDeclaration(std::string_view word) {
  return word == "declare" || word == "typeset" || word == "local" || word == "export" || word == "readonly" ||
         word == "integer" || word == "float" || word == "nameref";
}

FlowShellAttributes::FlowShellAttributes(std::string_view command)
    : export_(command == "export"),
      numeric_(command == "integer" || command == "float"),
      reference_(command == "nameref") {}

void FlowShellAttributes::addOption(std::string_view option) {
  numeric_ = numeric_ || option.find_first_of("iEFX") != std::string_view::npos;
  associative_ = associative_ || option.find('A') != std::string_view::npos;
  // "export -n" takes the export away; elsewhere -n makes a reference.
  reference_ = reference_ || (option.find('n') != std::string_view::npos && !export_);
}

std::vector<std::string> flowShellBraceExpansion(const std::string& word) {
  const std::size_t open = word.find('{');
  if (open == std::string::npos) return {word};
  // The matching close, and the top-level commas between.
  int depth = 0;
  std::vector<std::size_t> commas;
  std::size_t close = std::string::npos;
  for (std::size_t i = open; i < word.size() && close == std::string::npos; ++i) {
    if (word[i] == '{') ++depth;
    if (word[i] == '}' && --depth == 0) close = i;
    if (word[i] == ',' && depth == 1) commas.push_back(i);
  }
  if (close == std::string::npos) return {word};
  const std::string head = word.substr(0, open);
  const std::string inner = word.substr(open + 1, close - open - 1);
  std::vector<std::string> alternatives;
  if (commas.empty()) {
    const std::size_t dots = inner.find("..");
    if (dots != std::string::npos)
      alternatives = range(std::string_view(inner).substr(0, dots), std::string_view(inner).substr(dots + 2));
    if (alternatives.empty()) {  // "{x}" stands for itself
      std::vector<std::string> result;
      for (const auto& tail : flowShellBraceExpansion(word.substr(close + 1))) {
        result.push_back(head + "{" + inner + "}" + tail);
      }
      return result;
    }
  } else {
    std::size_t start = open + 1;
    for (std::size_t comma : commas) {
      alternatives.push_back(word.substr(start, comma - start));
      start = comma + 1;
    }
    alternatives.push_back(word.substr(start, close - start));
  }
  std::vector<std::string> result;
  const std::vector<std::string> tails = flowShellBraceExpansion(word.substr(close + 1));
  for (const auto& alternative : alternatives) {
    for (const auto& middle : flowShellBraceExpansion(alternative)) {
      for (const auto& tail : tails) result.push_back(head + middle + tail);
    }
  }
  return result;
}

FlowShellDeclarations FlowShellDeclarations::of(std::string_view script) {
  FlowShellDeclarations d;
  std::map<std::string, std::string> references;  // name -> what it refers to
  const std::vector<std::string> words = tokens(script);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "alias") {
      for (std::size_t j = i + 1; j < words.size() && !flowShellEndsWord(words[j].front()); ++j) {
        const std::size_t eq = words[j].find('=');
        if (eq == std::string::npos) continue;
        d.aliases[words[j].substr(0, eq)] = words[j].substr(eq + 1);
      }
      continue;
    }
    if (!flowShellIsDeclaration(words[i])) continue;
    FlowShellAttributes attributes(words[i]);
    for (std::size_t j = i + 1; j < words.size() && !flowShellEndsWord(words[j].front()); ++j) {
      const std::string& word = words[j];
      if (word.front() == '-' || word.front() == '+') {
        attributes.addOption(word);
        continue;
      }
      for (const std::string& operand : flowShellBraceExpansion(word)) {
        const std::string name = flowShellShapeOf(operand).name;
        if (name.empty()) continue;
        if (attributes.numeric()) d.numeric.insert(name);
        if (attributes.associative()) d.associative.insert(name);
        if (attributes.reference()) {
          const std::size_t eq = operand.find('=');
          references[name] = eq == std::string::npos ? "" : operand.substr(eq + 1);
        }
      }
    }
  }
  // A reference assigns to what it refers to; one whose target the text does
  // not name plainly may refer to a number.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [name, target] : references) {
      if (d.numeric.contains(name)) continue;
      if (!isPlainName(target) || d.numeric.contains(target)) {
        d.numeric.insert(name);
        changed = true;
      }
    }
  }
  return d;
}

}  // namespace zivuzove
