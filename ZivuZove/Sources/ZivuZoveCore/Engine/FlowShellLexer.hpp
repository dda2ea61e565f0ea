// Reads a POSIX-family shell script the way the shell will: words, quotes,
// command and parameter substitutions, arithmetic, comments and here-documents.
// The script is copied through unchanged except for its placeholders: for each
// one the lexer tells its handler where it stands and writes what the handler
// returns in its place. FlowShellTemplate's binder drives it.
#pragma once

#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

// What one shell's reading differs in, as far as the lexer is concerned.
struct FlowShellDialect {
  bool ansiQuotes = true;       // $'…' is a quote (else "$" and a '…' string)
  bool bareSubscripts = false;  // "$a[…]" subscripts a parameter
  bool parameterFlags = false;  // "${(flags)name}"
  bool bothDelimiters = false;  // unknown make: <<$'EOF' may end at "EOF" or at "$EOF"
};

// hereBody: the body of an unquoted here-document, read as inside "…" except
// that a double quote is a plain character there.
enum class FlowShellFrame {
  command,
  paren,
  backtick,
  arithmetic,
  doubleQuote,
  singleQuote,
  ansiQuote,
  parameter,
  hereBody
};

// Where inside "${…}" the reader stands.
enum class FlowShellParameterPart { name, afterName, subscript, offset, flags, word };

// The simple command being read in one command frame: its finished words and
// the word under way, quotes removed.
struct FlowShellWords {
  std::vector<std::string> done;
  std::string current;
  bool started = false;
  bool doubleBracket = false;
  bool redirectTarget = false;              // the word under way follows "<", ">" or "<<<"
  bool hereString = false;                  // … and that operator was "<<<"
  std::optional<std::string> arrayLiteral;  // inside "name=( … )": the array's name

  void add(char c);
  void endWord();
  void endCommand();
};

// Everything the lexer knows about the place of one placeholder.
struct FlowShellPlace {
  FlowShellFrame innermost = FlowShellFrame::command;  // decides how a reference is quoted
  FlowShellFrame context = FlowShellFrame::command;    // nearest frame that is not a quote
  const FlowShellWords* words = nullptr;               // when the context is a command frame
  std::string parameterName;                           // when the context is "${…}"
  FlowShellParameterPart parameterPart = FlowShellParameterPart::name;
  char parameterOperator = 0;    // of "${name<op>word}": '=' also for ":=", '-', '+', '?', '#', '%', '/'
  bool quotedParameter = false;  // innermost is "${…}" standing inside "…"
  bool comment = false;
  bool escaped = false;             // a backslash stands right before the placeholder
  bool literal = false;             // a quoted here-document's body: the value goes in as it is
  std::vector<std::string> reader;  // in a here-document: the words of the command that reads it
  std::string nextWord;             // the word after the placeholder's own, quotes removed
};

// A character that ends a word outside quotes.
bool flowShellEndsWord(char c);
// Characters of a variable's name.
bool flowShellIsNameStart(char c);
bool flowShellIsNameChar(char c);

// How a word of a command begins: "name", "name[sub" (subscript still open),
// "name[sub]=" or "name=" (an assignment).
struct FlowShellWordShape {
  std::string name;  // empty when the word does not begin with a name
  bool openSubscript = false;
  bool assignment = false;
};
FlowShellWordShape flowShellShapeOf(std::string_view word);

// Marks, inside FlowShellWords, text whose value is not known here.
inline constexpr char flowShellExpansionMark = '\x02';
inline constexpr char flowShellPlaceholderMark = '\x01';

class FlowShellLexer {
 public:
  using Handler = std::function<std::string(const FlowTemplateEngine::Placeholder&, const FlowShellPlace&)>;

  // `refuseHereDocument` is called when a value placed into a quoted
  // here-document would end it early; it must throw.
  FlowShellLexer(
      std::string_view text, FlowShellDialect dialect, Handler handler,
      std::function<void(const FlowTemplateEngine::Placeholder&, const std::string& delimiter)> refuseHereDocument);

  // The script with every placeholder replaced by what the handler returned.
  std::string run();

 private:
  std::string_view text_;
  FlowShellDialect dialect_;
  Handler handler_;
  std::function<void(const FlowTemplateEngine::Placeholder&, const std::string&)> refuse_;
};

}  // namespace zivuzove
