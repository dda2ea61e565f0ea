// Reads a POSIX-family shell script the way the shell will: words, quotes,
// redirections, command and parameter substitutions, arithmetic, pattern groups,
// comments and here-documents. The scan copies the script through with a gap
// at each placeholder and reports, for every placeholder, each place that
// encloses it, innermost first, and the complete words of every command, so
// that a place can be judged by the whole command it stands in (the word after
// it included). FlowShellTemplate's binder judges the places and fills the
// gaps; FlowShellPlaces scans again the code that builtins such as eval read.
#pragma once

#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivuzove {

// What one shell's reading differs in, as far as the lexer is concerned.
struct FlowShellDialect {
  bool ansiQuotes = true;         // $'…' is a quote (else "$" and a '…' string)
  bool bareSubscripts = false;    // "$a[…]" subscripts a parameter
  bool parameterFlags = false;    // "${(flags)name}", "${~name}"
  bool bothDelimiters = false;    // unknown make: <<$'EOF' may end at "EOF" or at "$EOF"
  bool ampersandRedirect = true;  // "&>file" redirects (else "&" ends the command)
  bool qualifierGroups = false;   // zsh: "(…)" in an argument is a pattern group whose qualifiers can run code
  bool bareBraceGroups = false;   // zsh: "{" against a command's first word opens a group
  bool braceEndsCommand = false;  // zsh: a "}" that ends a word closes the group around it ("{ eval $x }")
  // Where a here-document inside "$(…)" or "(…)" ends at a line that begins
  // with its delimiter: one that goes on with ")" ends the body and the
  // substitution in bash, ksh93, mksh and posh, and a subshell too in ksh93
  // and mksh; bash ends them wherever the line holds a ")" after the
  // delimiter, and reads what follows the delimiter as commands. The other
  // shells read on.
  bool delimiterThenParenthesisEndsSubstitution = false;
  bool delimiterThenParenthesisEndsSubshell = false;
  bool delimiterBeforeParenthesisEndsSubstitution = false;
  bool delimiterBeforeParenthesisUnsure = false;  // unknown make: some shells end there, others read on
  bool doubleBrackets = true;                     // "[[" opens a test (dash, posh, busybox: a plain command)
  bool doubleBracketsUnsure = false;              // unknown make: either
  // The subscript of an assignment before a command's name ("a[i + 1]=x")
  // goes on over blanks, operators and "#" up to its "]" (posh: not over a
  // line break); in ksh93 and mksh that of a declaration's operand too, and
  // in bash and ksh93 that of an element of an array's list ("a=([k 1]=x)").
  bool subscriptWords = false;
  bool subscriptLines = false;
  bool declarationSubscriptWords = false;
  bool listSubscriptWords = false;
  bool hashInPatterns = false;    // zsh: "#" right after a pattern's "(" or "|" is no comment
  bool listEndsWord = false;      // zsh, ksh93, mksh, yash: an array list's ")" ends its word ("a=(1)#x" comments)
  bool subscriptsUnsure = false;  // unknown make: any of these readings
  // bash expands the word after ">&" once more when it is not a number.
  bool duplicationExpandsAgain = false;
  // A backslash that nothing follows at the end of the text inside backquotes
  // is a character of the word in dash and busybox, and the others drop it;
  // bash keeps it or not by what the text holds before it.
  bool loneBackslashAtEndKept = false;
  bool loneBackslashAtEndUnsure = false;
};

// paren: a subshell or a substitution that runs commands ("$(", "<(", "${ ");
// hereBody: the body of an unquoted here-document, read as inside "…" except
// that a double quote is a plain character there; group: a parenthesised
// pattern inside a word ("*(…)", "@(a|b)").
enum class FlowShellFrame {
  command,
  paren,
  backtick,
  arithmetic,
  doubleQuote,
  singleQuote,
  ansiQuote,
  parameter,
  hereBody,
  group
};

// Where inside "${…}" the reader stands.
enum class FlowShellParameterPart { name, afterName, subscript, offset, flags, word };

// The simple command being read in one command frame: its finished words and
// the word under way, quotes removed.
struct FlowShellWords {
  std::size_t id = 0;  // the command's index in FlowShellScan::commands
  std::vector<std::string> done;
  std::vector<bool> doneSplits;  // for each word of `done`: an expansion outside quotes may split it
  std::vector<bool> doneVaries;  // … it may become no word or several
  std::string current;
  bool started = false;
  bool splits = false;  // the word under way holds an expansion outside quotes
  // … or a list in quotes ("$@", "${a[@]}", zsh's flags), a brace list or a
  // pattern: the shell may make it no word or several.
  bool varies = false;
  bool quoted = false;  // the word under way holds a quote or an escape: it is no reserved word
  bool doubleBracket = false;
  bool redirectTarget = false;              // the word under way follows a redirection operator
  bool expandedAgain = false;               // … which bash expands once more (">&word")
  bool hereString = false;                  // … and that operator was "<<<"
  bool duplicatesOutput = false;            // … or ">&", which may name a descriptor the script opened
  bool inputRedirect = false;               // … or "<" or "<>", which "<(cmd)" feeds
  std::optional<std::string> arrayLiteral;  // inside "name=( … )": the array's name
  // The parts of compound commands open in this frame, innermost last: each
  // a serial of its own, negative for a case branch, whose commands may not
  // run. "then", "else", "elif" and "do" end one part and begin the next.
  std::vector<int> parts;
  int serial = 0;
  std::vector<std::size_t> partStarts;  // for each open part's compound command, the command it began in
  std::vector<bool> partLoops;          // … whether that compound command is a loop
  // The loops ended in this frame and not yet handed to the scan: the
  // commands each began and ended in.
  std::vector<std::pair<std::size_t, std::size_t>> loops;
  std::optional<std::size_t> closedFrom;  // the last word ended a compound command that began in this command
  bool opensCompound = false;             // the command began with "{", "if", "while" …
  bool noTests = false;                   // "[[" is a plain command in this shell
  bool afterTestOperator = false;         // the word under way follows "&&" or "||" in a test that may be a command
  int regexDepth = 0;                     // inside "[[ … =~ regex": the parentheses open in the regex
  bool coprocess = false;                 // the command began with "coproc"
  bool toDescriptor = false;              // it writes to a descriptor other than 1 and 2 (">&3", ">&p")

  void add(char c);
  void endWord();
  void endCommand();
};

// One place that encloses a placeholder.
struct FlowShellLevel {
  FlowShellFrame frame = FlowShellFrame::command;
  std::size_t sequence = 0;  // the placeholder's index in FlowShellScan::occurrences

  // A command frame: the word of the command that holds the placeholder, or the
  // substitution or expansion that holds it. A here-document body: the
  // command that reads it.
  std::size_t command = 0;  // index in FlowShellScan::commands
  std::size_t word = 0;     // index of that word in the command's words
  std::string prefix;       // the word up to the placeholder (or the expansion), quotes removed
  bool redirectTarget = false;
  bool expandedAgain = false;  // … after a bare ">&", whose word bash expands once more when it is not a number
  // Not a word but what the command itself prints of its own (what a function
  // of the script or a shell it starts prints): its output.
  bool output = false;
  bool inSubstitution = false;  // the placeholder stands inside a command substitution in this word
  bool splitPiece = false;      // a further word the value splits into: the word before holds its first
  bool inFileOfOutput = false;  // … right inside "<(…)" or zsh's "=(…)", whose file the word names
  bool inParameter = false;     // the placeholder stands inside a parameter expansion in this word
  bool feedsInput = false;      // the value becomes the command's standard input ("<<<", "< <(…)")
  bool doubleBracket = false;
  std::optional<std::string> arrayLiteral;
  // The value reaches this place only as the output of the command of the
  // level before it: a substitution of that command's stands here.
  bool throughOutput = false;
  // The value stands inside the written list of this word's array
  // assignment ("declare -a list=( … )"), which the shell reads once.
  bool inArrayList = false;

  // A parameter expansion.
  std::string parameterName;
  FlowShellParameterPart parameterPart = FlowShellParameterPart::name;
  char parameterOperator = 0;  // of "${name<op>word}": '=' also for ":=", '-', '+', '?', '#', '%', '/' …
  std::string parameterFlags;  // zsh's "(…)" flags and "~" "^" "=" "+" marks

  // A pattern group: its text so far, quotes removed.
  std::string group;
};

// An operator that quotes what an expansion gives so that a shell reads it
// back as one word holding the value: "${v@Q}", zsh's "${(q)v}" with its
// "qq", "qqq", "qqqq", "q-" and "q+", and "$(printf %q "$v")". Which shell
// reads the result back so is the shell's own matter
// (flowShellQuotesAsOneWord).
enum class FlowShellQuoting { none, atQ, zshFlags, printfQ };

// A parameter that the script expands: where a copy of a value may reach.
struct FlowShellReference {
  enum class Form {
    value,       // "$n", "${n}", "${n%…}", "${n:-…}": the value, whole or in part
    length,      // "${#n}": a count
    indirect,    // "${!n}": the value of the variable whose name n holds
    names,       // "${!n[@]}", "${!prefix*}": the names of keys or of variables
    prompt,      // "${n@P}": the value expanded again as a prompt
    arithmetic,  // a name written bare in arithmetic, whose value is evaluated there
  };
  std::string name = {};  // "n", "1", "@", "#" …; empty where it is computed ("${${x}}")
  Form form = Form::value;
  std::string flags = {};  // zsh's "(…)" flags and "~" "=" "^" "+" marks
  // It stands outside quotes, where the shell may split its value into words
  // and patterns.
  bool unquoted = false;
  // The plain variable or parameter's value is quoted as one word, which
  // stands in the word of the level `quotedAt` of its place (1 where a
  // substitution's output carries it there).
  FlowShellQuoting quoting = FlowShellQuoting::none;
  std::size_t quotedAt = 0;
};

// Everything the lexer knows about the place of one placeholder.
struct FlowShellPlace {
  FlowShellFrame innermost = FlowShellFrame::command;  // decides how a reference is quoted
  bool quotedParameter = false;                        // innermost is "${…}" standing inside "…"
  FlowShellParameterPart innermostPart = FlowShellParameterPart::name;
  bool comment = false;
  bool escaped = false;                // a backslash stands right before the placeholder
  bool literal = false;                // a quoted here-document's body: the value goes in as it is
  bool uncertain = false;              // text the shells read apart, some of them as commands: the body of a
                                       // here-document whose substitution ended before the body began, or
                                       // anything after a here-document whose end the reader cannot be sure of
  std::vector<FlowShellLevel> levels;  // innermost first; quotes left out
};

// What the reading found about one simple command.
struct FlowShellCommand {
  static constexpr std::size_t notSure = static_cast<std::size_t>(-1);
  std::vector<std::string> words;  // quotes removed; expansions and placeholders marked
  // For each word, whether an expansion outside quotes may split it into
  // several words or patterns ("$cmd", "$(…)", backquotes).
  std::vector<bool> splits;
  // For each word, whether it may become no word or several (`splits`, lists
  // in quotes, brace lists, patterns): the words after it may stand elsewhere.
  std::vector<bool> varies;
  std::size_t begin = 0;   // where in FlowShellScan::text it begins (at or before its first word)
  std::size_t source = 0;  // where its first word begins in the text read
  // The words are the elements of this array's list ("a=( … )"), not a command.
  std::optional<std::string> arrayLiteral;
  // Whether it surely runs in the script's own shell once the script gets to
  // it, as far as the part of a compound command it stands in goes (in the
  // script's own frame, not in a pipeline, the background or after "&&" and
  // "||"): the number of placeholders read before it ended, and that part (0
  // for the script itself). It has run before each later placeholder while
  // that part is still open there. `notSure` otherwise.
  std::size_t surelyRunBefore = notSure;
  int part = 0;
  // The commands its output is given to ("|"), also for the commands inside a
  // compound command so piped.
  std::vector<std::size_t> pipedInto;
  // It began with a compound command's reserved word ("{", "while" …), whose
  // words are then those of the first command inside.
  bool opensCompound = false;
  bool substitutes = false;  // a command substitution stands in one of its words
  // It runs as a coprocess ("coproc cmd", ksh's "cmd |&"), whose output any
  // later command of the script may read.
  bool coprocess = false;
  // The number of occurrences read before it began.
  std::size_t firstOccurrence = 0;
  // Where its output goes, as a value it prints reaches those places: the
  // command itself (a level marked `output`), then the places around it.
  FlowShellPlace output;
  // It writes to a descriptor other than its output and error, which may
  // lead to a process substitution the script opened or to a coprocess.
  bool toDescriptor = false;
};

// A function the script defines, and the commands of its body (indices in
// FlowShellScan::commands, `last` included).
struct FlowShellFunction {
  std::string name;  // empty for zsh's anonymous "() { … }"
  std::size_t first = 0;
  std::size_t last = 0;
};

// A script read through: its text with the placeholders cut out, where each one
// stood and what encloses it, and the commands.
struct FlowShellScan {
  // A placeholder, or a parameter the script expands (`reference`), in the
  // order the text holds them.
  struct Occurrence {
    FlowTemplateEngine::Placeholder placeholder;
    std::size_t offset = 0;  // where in `text` it goes (or stands, for a reference)
    FlowShellPlace place;
    std::vector<int> openParts;  // the parts open in the script's own frame where it stands
    std::optional<FlowShellReference> reference;
    std::size_t begin = 0;  // where it begins in the text read

    bool isPlaceholder() const { return !reference.has_value(); }
  };
  static constexpr std::size_t notSure = FlowShellCommand::notSure;
  std::string text;
  std::vector<Occurrence> occurrences;
  std::vector<FlowShellCommand> commands;
  std::vector<FlowShellFunction> functions;
  // The loops ("while", "until", "for", "select" … "done"): the commands
  // each begins and ends in, whose commands may run again after those after
  // them. A loop the text leaves open ends with the last command.
  std::vector<std::pair<std::size_t, std::size_t>> loops;
  // Commands that read what the script writes to its other descriptors: the
  // first command of each process substitution written to ("exec 3> >(sh)")
  // and each coprocess.
  std::vector<std::size_t> descriptorReaders;
  // Where in `text`, in order, a line break ends a whole command and does
  // nothing else, so that " ; " in its place reads the same: outside quotes,
  // comments, lists and here-documents, with no here-document's body after
  // it, and not after an operator or a word that opens a list ("&&", "|",
  // "then", "{", "case … in"), where " ; " would be an error.
  std::vector<std::size_t> commandEnds;
};

// The indices up to `end` in a command's words where another command may
// begin with no separator before it ("[[ … ]] then cmd", zsh's short forms).
std::vector<std::size_t> flowShellCommandStarts(const std::vector<std::string>& words, std::size_t end);

// The text as a shell reads it once backslash-newline pairs are joined.
std::string flowShellJoinedLines(std::string_view text);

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
// The first of a command's words that is no assignment ("cmd" in "a=1 cmd
// x"); none when there is none.
const std::string* flowShellNameWordOf(const std::vector<std::string>& words);

// What a command's name word (quotes removed) surely runs: the word itself
// when it is a plain word (a test, or a reserved word a command may follow,
// counts), or for a word with a folder, which always runs a file, that file's
// name, where only the folder is computed and, unless `maySplit`, inside
// quotes. None where what runs is not sure: a name computed at run time,
// spelt with quotes the shell expands ("$'eval'"), or that may become another
// word or several ("{eval,}", a pattern, "$cmd").
std::optional<std::string> flowShellCommandName(const std::string& word, bool maySplit);

// Whether `word` is one of the commands that declare variables (declare,
// typeset, local, export, readonly, integer, float, nameref, zsh's private).
bool flowShellIsDeclarationWord(std::string_view word);

// Marks, inside FlowShellWords, text whose value is not known here.
inline constexpr char flowShellExpansionMark = '\x02';
inline constexpr char flowShellPlaceholderMark = '\x01';
// Whether a character is one of those marks, and whether text holds one: text
// that stands for what the script computes, or for a value.
inline constexpr bool flowShellIsMark(char c) { return c == flowShellExpansionMark || c == flowShellPlaceholderMark; }
inline constexpr bool flowShellHasMark(std::string_view text) {
  constexpr char marks[] = {flowShellExpansionMark, flowShellPlaceholderMark};
  return text.find_first_of(std::string_view(marks, sizeof marks)) != std::string_view::npos;
}

class FlowShellLexer {
 public:
  using ValueOf = std::function<std::string(const FlowTemplateEngine::Placeholder&)>;
  // Called when values placed into a quoted here-document could end it, or the
  // substitution around it, early; it must throw.
  using RefuseHereDocument = std::function<void(const FlowTemplateEngine::Placeholder&, const std::string& delimiter)>;

  FlowShellLexer(std::string_view text, FlowShellDialect dialect, ValueOf valueOf, RefuseHereDocument refuse);

  FlowShellScan scan();

 private:
  std::string_view text_;
  FlowShellDialect dialect_;
  ValueOf valueOf_;
  RefuseHereDocument refuse_;
};

}  // namespace zivuzove
