#include "TarnKit/Utilities/TarnLogRedaction.hpp"

#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Text/Regex.hpp"

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarnkit {
namespace {

struct Rule {
  platform::Regex pattern;
  std::string replacement;
};

// The names whose values are secrets; the optional quote after the name lets
// "api_key": "..." in JSON match as well as api_key=...
constexpr std::string_view secretName = R"(((?:api[_-]?key|token|secret|password)["']?[\s]*[=:][\s]*))";

std::string regexLiteral(std::string_view literal) {
  std::string out;
  for (char c : literal) {
    if (!std::isalnum(static_cast<unsigned char>(c))) out += '\\';
    out += c;
  }
  return out;
}

// Rules in the order they are applied, each to the output of the one before. A
// rule that does not compile is left out; an empty prefix turns its rule off.
// Repeats are written as ICU runs them without a backtracking frame per character
// ("[\s]+" rather than "\s+" under (?i), "{8}[...]*" rather than "{8,}"), so long
// messages are masked instead of overflowing the matcher's stack.
std::vector<Rule> compile(const TarnLogRedactionRules& rules) {
  // A bearer token is any run of base64 and URL-safe characters with its "="
  // padding, not only the letters of the commonest tokens.
  std::vector<std::pair<std::string, std::string>> sources = {
      {R"((?i)(bearer[\s]+)[A-Za-z0-9._~+/=\-]{8}[A-Za-z0-9._~+/=\-]*)", "$1[REDACTED]"},
      // The whole credential of an Authorization header (Basic, Digest, a bare
      // token...): its scheme word stays, what follows goes.
      // The scheme is an atomic group: a possessive loop would cost the matcher a
      // stack frame per character of a long value.
      {R"((?i)(authorization["']?[\s]*[=:][\s]*["']?(?>[A-Za-z][A-Za-z0-9._\-]*[ \t]+)?)[^\s,;"']+)", "$1[REDACTED]"},
  };
  if (!rules.vendorKeyPrefix.empty())
    sources.push_back(
        {R"(\b)" + regexLiteral(rules.vendorKeyPrefix) + R"([A-Za-z0-9_\-]{10}[A-Za-z0-9_\-]*\b)", "[REDACTED_KEY]"});
  if (!rules.cloudKeyPrefix.empty())
    sources.push_back(
        {R"(\b)" + regexLiteral(rules.cloudKeyPrefix) + R"([A-Za-z0-9\-_]{16}[A-Za-z0-9\-_]*\b)", "[REDACTED_KEY]"});
  // Quoted values go first and keep their quotes; a value running up to the next
  // blank or separator follows. Quoted bodies are runs of plain characters between
  // escapes: an alternation repeated per character would exhaust the matcher's
  // backtracking stack on a long value.
  sources.push_back({"(?i)" + std::string(secretName) + R"re("(?!")[^"\\]*(?:\\.[^"\\]*)*")re", "$1\"[REDACTED]\""});
  sources.push_back({"(?i)" + std::string(secretName) + R"re('(?!')[^'\\]*(?:\\.[^'\\]*)*')re", "$1'[REDACTED]'"});
  // A quote that is never closed (a message cut short) still opens a value.
  sources.push_back({"(?i)" + std::string(secretName) + R"((["']?)[^\s,;"']+)", "$1$2[REDACTED]"});

  std::vector<Rule> compiled;
  for (auto& [pattern, replacement] : sources) {
    try {
      compiled.push_back({platform::Regex(pattern), std::move(replacement)});
    } catch (const platform::RegexError&) {
    }
  }
  return compiled;
}

std::shared_ptr<const std::vector<Rule>> compiledRules(const TarnLogRedactionRules& rules) {
  static platform::Mutex lock;  // guards the cache
  static std::map<std::pair<std::string, std::string>, std::shared_ptr<const std::vector<Rule>>> cache;
  platform::MutexLock guard(lock);
  auto& slot = cache[{rules.vendorKeyPrefix, rules.cloudKeyPrefix}];
  if (!slot) slot = std::make_shared<const std::vector<Rule>>(compile(rules));
  return slot;
}

}  // namespace

std::string redactSecrets(std::string_view text, const TarnLogRedactionRules& rules) {
  std::string out(text);
  try {
    for (const auto& rule : *compiledRules(rules)) out = rule.pattern.replaceAll(out, rule.replacement);
  } catch (const platform::RegexError&) {
    // A rule that cannot finish on this text cannot vouch for it: nothing of it
    // is kept rather than a secret left in the clear.
    return "[REDACTED]";
  }
  return out;
}

}  // namespace tarnkit
