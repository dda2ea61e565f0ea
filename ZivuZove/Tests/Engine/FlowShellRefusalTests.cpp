// What a shell step tells when it refuses a placeholder's value (the line, the
// command that evaluates the value, why, and what to write instead), and what
// its dry run shows: the script with each value written in so that the real
// shells, reading that text, take the value as the run does.
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"
#include "ZivuZoveCore/Engine/FlowShellRefusalText.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "EngineTestSupport.hpp"
#include "Platform/Text/Text.hpp"
#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Localization/TarnLocalizationStore.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Place = Refusal::Place;
using Source = Refusal::Source;
using Family = FlowShellFamily;

FlowExecutionContext withClipboard(std::string value) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.counter = 41;
  c.clipboardText = std::move(value);
  return c;
}

// The refusal of `script` with the clipboard holding `value`, or none when it binds.
std::optional<FlowExecutionError> refusalOf(const std::string& script, const std::string& value, Family family) {
  auto tz = currentTimeZone();
  try {
    FlowShellTemplate::bind(script, withClipboard(value), *tz, family);
  } catch (const FlowExecutionError& error) {
    return error;
  }
  return std::nullopt;
}

const std::string runs = "$(touch marker)";

// Each kind of place a value is refused in, named by what decides there.
TEST(FlowShellRefusal, NamesTheLineTheCommandAndWhy) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  struct Case {
    Family family;
    std::string script;
    std::string value;
    Place place;
    Source source;
    std::size_t line;
    std::string lineText;
    std::string command;
  } cases[] = {
      {Family::bash, "tmp=/tmp/x\ntrap \"rm -f {{clipboard}}\" EXIT", runs, Place::command, Source::command, 2,
       "trap \"rm -f {{clipboard}}\" EXIT", "trap"},
      {Family::bash, "echo start\n  echo $(( {{clipboard}} + 1 ))  \necho end", "a[" + runs + "]", Place::arithmetic,
       Source::arithmetic, 2, "echo $(( {{clipboard}} + 1 ))", ""},
      {Family::bash, "declare -i n\nn={{clipboard}}", "a[" + runs + "]", Place::arithmetic, Source::assignment, 2,
       "n={{clipboard}}", "n="},
      {Family::bash, "a[{{clipboard}}]=1", "a[" + runs + "]", Place::arithmetic, Source::assignment, 1,
       "a[{{clipboard}}]=1", "a[\u2026]="},
      {Family::bash, "[[ $n -eq {{clipboard}} ]]", "a[" + runs + "]", Place::arithmetic, Source::command, 1,
       "[[ $n -eq {{clipboard}} ]]", "[[ $n -eq"},
      {Family::bash, "echo ${x:{{clipboard}}}", "a[" + runs + "]", Place::arithmetic, Source::parameterExpansion, 1,
       "echo ${x:{{clipboard}}}", "${x\u2026}"},
      {Family::bash, "declare -i x\nread -r x <<EOF\n{{clipboard}}\nEOF", "a[" + runs + "]", Place::arithmetic,
       Source::hereDocumentReader, 3, "{{clipboard}}", "read -r x"},
      {Family::bash, "unset {{clipboard}}", "a b", Place::variableName, Source::command, 1, "unset {{clipboard}}",
       "unset"},
      {Family::mksh, "ulimit -n {{clipboard}}", "1+1", Place::resourceLimit, Source::command, 1,
       "ulimit -n {{clipboard}}", "ulimit -n"},
      {Family::bash, "nice -n 5 bash -c \"echo {{clipboard}}\"", runs, Place::command, Source::command, 1,
       "nice -n 5 bash -c \"echo {{clipboard}}\"", "nice -n 5 bash -c"},
      {Family::bash, "eval \"echo {{clipboard}}\"", runs, Place::command, Source::command, 1,
       "eval \"echo {{clipboard}}\"", "eval"},
      {Family::bash, "echo {{clipboard}} | cat | sh", "a b", Place::commandName, Source::pipeline, 1,
       "echo {{clipboard}} | cat | sh", "echo \u2026 | cat | sh"},
      {Family::bash, "cat <<EOF | sh\n{{clipboard}}\nEOF", "a b", Place::commandName, Source::pipeline, 2,
       "{{clipboard}}", "cat | sh"},
      {Family::bash, "\"${PYTHON:-python3}\" tool.py {{clipboard}}", "a b", Place::commandName, Source::unread, 1,
       "\"${PYTHON:-python3}\" tool.py {{clipboard}}", "\u2026"},
      {Family::bash, "n=1 {eval,} {{clipboard}}", "a b", Place::commandName, Source::unread, 1,
       "n=1 {eval,} {{clipboard}}", "{eval,}"},
      {Family::bash, "$(echo {{clipboard}}) file", "a", Place::commandName, Source::commandName, 1,
       "$(echo {{clipboard}}) file", ""},
      {Family::zsh, "print -r -- *(e:{{clipboard}}:)", "a", Place::commandName, Source::globQualifier, 1,
       "print -r -- *(e:{{clipboard}}:)", "(e:\u2026)"},
      {Family::bash, "x=$(cat <<EOF)\n{{clipboard}}\nEOF", "a", Place::commandName, Source::unsureReading, 2,
       "{{clipboard}}", ""},
      {Family::bash, "alias calc='(('\ncalc {{clipboard}} ))", "a", Place::commandName, Source::alias, 2,
       "calc {{clipboard}} ))", ""},
      {Family::bash, "cat <<'EOF'\nfirst\n{{clipboard}}\nEOF", "x\nEOF\ntouch marker", Place::hereDocument,
       Source::command, 3, "{{clipboard}}", ""},
  };
  // The advice each kind of place gives, and the words it defines.
  const std::map<Place, std::vector<std::string>> told = {
      {Place::arithmetic,
       {"only a plain number is taken there (digits with an optional sign and decimal point",
        "`num={{clipboard}}; case $num in ''|*[!0-9]*)"}},
      {Place::variableName,
       {"only a plain name (letters, digits and _, not beginning with a digit)",
        "`name={{clipboard}}; case $name in ''|[0-9]*|*[!A-Za-z0-9_]*) exit 1;; esac`"}},
      {Place::resourceLimit, {"only a plain number or unlimited", "case $num in unlimited) ;;"}},
      {Place::command, {"(plain words: letters, digits, blanks and . , : @ % + - _ / only)"}},
      {Place::commandName, {"no value but the empty one is taken there"}},
      {Place::hereDocument, {"would end the here-document 'EOF'", "`<<EOF` rather than `<<'EOF'`"}},
  };
  for (const Case& tc : cases) {
    const auto error = refusalOf(tc.script, tc.value, tc.family);
    ASSERT_TRUE(error.has_value()) << tc.script;
    const Refusal* refusal = error->get<Refusal>();
    ASSERT_NE(refusal, nullptr) << tc.script;
    EXPECT_EQ(refusal->expression, "clipboard");
    EXPECT_EQ(refusal->place, tc.place) << tc.script;
    if (tc.place != Place::hereDocument) {
      EXPECT_EQ(refusal->source, tc.source) << tc.script;
    }
    EXPECT_EQ(refusal->line, tc.line) << tc.script;
    EXPECT_EQ(refusal->lineText, tc.lineText) << tc.script;
    EXPECT_EQ(refusal->command, tc.command) << tc.script;
    const std::string text = error->description();
    EXPECT_NE(text.find("on line " + std::to_string(tc.line) + " of the script, `" + tc.lineText + "`: "),
              std::string::npos)
        << text;
    if (!tc.command.empty()) {
      EXPECT_NE(text.find("`" + tc.command + "`"), std::string::npos) << text;
    }
    for (const std::string& words : told.at(tc.place)) EXPECT_NE(text.find(words), std::string::npos) << text;
  }
}

TEST(FlowShellRefusal, WholeTexts) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  EXPECT_EQ(refusalOf("tmp=/tmp/x\ntrap \"rm -f {{clipboard}}\" EXIT", runs, Family::bash)->description(),
            "The value of {{clipboard}} cannot be used on line 2 of the script, `trap \"rm -f {{clipboard}}\" EXIT`: "
            "`trap` reads it again as shell code; only plain words are taken there (plain words: letters, digits, "
            "blanks and . , : @ % + - _ / only). Instead, let it go through a variable: set one on a line of its own "
            "(`value={{clipboard}}`) and write `\"$value\"` inside single quotes in the code, as in "
            "`trap 'rm -f -- \"$value\"' EXIT`.");
  EXPECT_EQ(refusalOf("sh -c \"echo {{clipboard}}\"", runs, Family::dash)->description(),
            "The value of {{clipboard}} cannot be used on line 1 of the script, `sh -c \"echo {{clipboard}}\"`: "
            "`sh -c` reads it again as shell code; only plain words are taken there (plain words: letters, digits, "
            "blanks and . , : @ % + - _ / only). Instead, give it to the script as an argument and refer to it as "
            "\"$1\" there: `sh -c '\u2026 \"$1\"' sh {{clipboard}}`.");
  EXPECT_EQ(refusalOf("echo $(( {{clipboard}} + 1 ))", "a[" + runs + "]", Family::bash)->description(),
            "The value of {{clipboard}} cannot be used on line 1 of the script, `echo $(( {{clipboard}} + 1 ))`: the "
            "arithmetic around it evaluates it, where a value such as a[$(cmd)] runs cmd; only a plain number is "
            "taken there (digits with an optional sign and decimal point, blanks around them, or nothing). Instead, "
            "check in the script that it is a number before using it: `num={{clipboard}}; case $num in "
            "''|*[!0-9]*) echo \"not a number: $num\" >&2; exit 1;; esac`, then write `$num` there.");
  EXPECT_EQ(refusalOf("cat <<'EOF'\n{{clipboard}}\nEOF", "EOF", Family::bash)->description(),
            "The value of {{clipboard}} cannot be placed on line 2 of the script, `{{clipboard}}`: one of its lines "
            "would end the here-document 'EOF' (or the substitution around it) early, since a here-document whose "
            "delimiter is quoted takes the value as it is. Instead, leave the delimiter unquoted (`<<EOF` rather "
            "than `<<'EOF'`): there the value is expanded as data and ends nothing; then escape any $, ` and \\ of "
            "the body's own text with a backslash.");
}

TEST(FlowShellRefusal, TurkishTexts) {
  testsupport::IsolatedHome home;
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::tr);
  EXPECT_EQ(refusalOf("tmp=/tmp/x\ntrap \"rm -f {{clipboard}}\" EXIT", runs, Family::bash)->description(),
            "{{clipboard}} de\u011feri beti\u011fin 2. sat\u0131r\u0131nda kullan\u0131lamaz, `trap \"rm -f "
            "{{clipboard}}\" EXIT`: `trap` onu kabuk kodu olarak yeniden okur; orada yaln\u0131zca d\u00fcz "
            "s\u00f6zc\u00fckler kabul edilir (d\u00fcz s\u00f6zc\u00fckler: yaln\u0131zca harfler, rakamlar, "
            "bo\u015fluklar ve . , : @ % + - _ /). Bunun yerine, de\u011feri bir de\u011fi\u015fkenden "
            "ge\u00e7irin: kendi sat\u0131r\u0131nda atay\u0131n (`value={{clipboard}}`) ve kodda tek t\u0131rnak "
            "i\u00e7inde `\"$value\"` yaz\u0131n, \u00f6rne\u011fin `trap 'rm -f -- \"$value\"' EXIT`.");
  // Every kind of place has its Turkish text.
  const std::pair<const char*, std::string> others[] = {
      {"echo $(( {{clipboard}} ))", "a[" + runs + "]"},
      {"unset {{clipboard}}", "a b"},
      {"echo {{clipboard}} | sh", "a"},
      {"cat <<'EOF'\n{{clipboard}}\nEOF", "EOF"},
      {"x=$(cat <<EOF)\n{{clipboard}}\nEOF", "a"},
      {"alias calc='(('\ncalc {{clipboard}} ))", "a"},
  };
  for (const auto& [script, value] : others) {
    const std::string text = refusalOf(script, value, Family::bash)->description();
    EXPECT_TRUE(text.starts_with("{{clipboard}} de\u011feri beti\u011fin ")) << text;
    EXPECT_NE(text.find(". Bunun yerine, "), std::string::npos) << text;
    EXPECT_EQ(text.find("Instead"), std::string::npos) << text;
  }
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
}

// How the value went from the placeholder to the place that refuses it is
// told step by step, naming what evaluates there, in both languages.
TEST(FlowShellRefusal, TellsHowTheValueGotThere) {
  using Kind = Refusal::Carrier::Kind;
  auto refusal = [](Place place, Source source, std::string command, std::vector<Refusal::Carrier> carriers) {
    Refusal r;
    r.expression = "env.X";
    r.place = place;
    r.source = source;
    r.command = std::move(command);
    r.line = 3;
    r.lineText = "echo {1}";  // read as the script's text, not as a phrase's argument
    r.carriers = std::move(carriers);
    return r;
  };
  struct Case {
    Refusal refusal;
    std::vector<std::string> en, tr;
  } cases[] = {
      // n={{env.X}}; (( n > 5 ))
      {refusal(Place::arithmetic, Source::command, "(( \u2026", {{Kind::variable, "n", 1}}),
       {"`echo {1}`: it is copied into `n` on line 1, and `(( \u2026` evaluates `n` as arithmetic, where a value "
        "such as a[$(cmd)] runs cmd; only a plain number"},
       {"`echo {1}`: de\u011fer 1. sat\u0131rda `n` de\u011fi\u015fkenine kopyalan\u0131r ve `(( \u2026` `n` "
        "de\u011fi\u015fkenini aritmetik olarak de\u011ferlendirir"}},
      // echo "$(( $(echo {{env.X}}) / 1024 ))"
      {refusal(Place::arithmetic, Source::arithmetic, "", {{Kind::output, "echo", 0}}),
       {": it is printed by `echo`, and the arithmetic around it evaluates the output of `echo`, where"},
       {": de\u011fer `echo` taraf\u0131ndan yazd\u0131r\u0131l\u0131r ve \u00e7evresindeki aritmetik i\u015flem "
        "`echo` \u00e7\u0131kt\u0131s\u0131n\u0131 de\u011ferlendirir"}},
      // sh -c 'eval "$1"' sh {{env.X}}
      {refusal(Place::command, Source::command, "eval", {{Kind::argument, "sh -c", 1}}),
       {": it is given to the script of `sh -c` as an argument on line 1, and there `eval` reads it again as shell "
        "code;"},
       {": de\u011fer 1. sat\u0131rda `sh -c` beti\u011fine arg\u00fcman olarak verilir ve orada `eval` onu kabuk "
        "kodu olarak yeniden okur;"}},
      // f() { eval "$1"; }; f {{env.X}}
      {refusal(Place::command, Source::command, "eval", {{Kind::argument, "f", 2}}),
       {"it is given to the function `f` as an argument on line 2, and there `eval` reads it again"},
       {"de\u011fer 2. sat\u0131rda `f` i\u015flevine arg\u00fcman olarak verilir ve orada `eval` onu"}},
      // "environment": {"BASH_ENV": "{{env.X}}"}, with the script "echo hi"
      {refusal(Place::command, Source::startup, "bash BASH_ENV", {{Kind::stepVariable, "BASH_ENV", 0}}),
       {": the step's variable BASH_ENV holds it, and bash reads it again as shell code when it starts;",
        "Instead, keep the value out of BASH_ENV:"},
       {": ad\u0131m\u0131n BASH_ENV de\u011fi\u015fkeni onu tutar ve bash ba\u015flarken onu kabuk kodu olarak "
        "yeniden okur;",
        "Bunun yerine, de\u011feri BASH_ENV d\u0131\u015f\u0131nda tutun"}},
      // export N={{env.X}}; bash -c '(( N ))'
      {refusal(Place::arithmetic, Source::arithmetic, "", {{Kind::environment, "N", 1}}),
       {": it is put into the environment as `N` on line 1, and the arithmetic around it evaluates `N`, where"},
       {": de\u011fer 1. sat\u0131rda ortama `N` ad\u0131yla konur ve \u00e7evresindeki aritmetik i\u015flem `N` "
        "de\u011fi\u015fkenini de\u011ferlendirir"}},
      // m=$(cat <<< {{env.X}}); n=$m; let n
      {refusal(Place::arithmetic, Source::command, "let",
               {{Kind::input, "cat", 1}, {Kind::output, "cat", 1}, {Kind::variable, "m", 1}, {Kind::variable, "n", 2}}),
       {": it is given to `cat` on its standard input on line 1, then it is printed by `cat` on line 1, then the "
        "output of `cat` is copied into `m` on line 1, then `m` is copied into `n` on line 2, and `let` evaluates "
        "`n` as arithmetic"},
       {": de\u011fer 1. sat\u0131rda `cat` komutuna standart girdisinden verilir, sonra o 1. sat\u0131rda `cat` "
        "taraf\u0131ndan yazd\u0131r\u0131l\u0131r, sonra `cat` \u00e7\u0131kt\u0131s\u0131 1. sat\u0131rda `m` "
        "de\u011fi\u015fkenine kopyalan\u0131r, sonra `m` 2. sat\u0131rda `n` de\u011fi\u015fkenine "
        "kopyalan\u0131r ve `let` `n` de\u011fi\u015fkenini aritmetik olarak"}},
      // read -r v <<< {{env.X}}; unset "$v"
      {refusal(Place::variableName, Source::command, "unset", {{Kind::variable, "v", 1}}),
       {"it is copied into `v` on line 1, and `unset` takes `v` as a variable's name"},
       {"`unset` `v` de\u011fi\u015fkenini de\u011fi\u015fken ad\u0131 olarak al\u0131r"}},
  };
  for (const Case& tc : cases) {
    const auto error = FlowExecutionError::shellPlaceholderUnsafe(tc.refusal);
    const std::string en = error.localizedDescription(tarnkit::TarnLanguage::en);
    const std::string tr = error.localizedDescription(tarnkit::TarnLanguage::tr);
    EXPECT_TRUE(en.starts_with("The value of {{env.X}} cannot be used on line 3 of the script, `echo {1}`: ")) << en;
    for (const std::string& words : tc.en) EXPECT_NE(en.find(words), std::string::npos) << en;
    for (const std::string& words : tc.tr) EXPECT_NE(tr.find(words), std::string::npos) << tr;
    EXPECT_EQ(tr.find(" it "), std::string::npos) << tr;
  }
  // Without a step on the way, a startup variable is named by the text itself.
  const std::string startup =
      FlowExecutionError::shellPlaceholderUnsafe(refusal(Place::command, Source::startup, "sh ENV", {}))
          .localizedDescription(tarnkit::TarnLanguage::en);
  EXPECT_NE(startup.find(": sh reads ENV again as shell code when it starts;"), std::string::npos) << startup;
}

// Each phrase of the text resolves through the kit's catalogue by its key: a
// language pack that translates a phrase changes that phrase, and only that
// one, in its language.
TEST(FlowShellRefusal, APackTranslatesAPhraseByItsKey) {
  testsupport::IsolatedHome home;
  const auto phrases = flowShellRefusalPhrases();
  auto phrase = [&](std::string_view key) {
    const auto found = std::ranges::find(phrases, key, &FlowShellRefusalPhrase::key);
    EXPECT_NE(found, phrases.end()) << key;
    return *found;
  };
  EXPECT_EQ(phrase("shellRefusal.verb.code").en, "reads {0} again as shell code");
  const auto folder = tarnkit::TarnLocalizationStore::sharedSuiteLocalizationsDirectory();
  testsupport::writeText(
      folder / "de.json",
      platform::writeJson(platform::Json{
          {"code", "de"},
          {"strings",
           {{"shellRefusal.head.usedOnLine", "Der Wert von {0} kann in Zeile {1} des Skripts nicht verwendet werden"},
            {"shellRefusal.verb.code", "liest {0} erneut als Shell-Code"},
            {"shellRefusal.object.it", "ihn"}}}}));
  tarnkit::TarnLocalizationStore::shared().reloadCatalogs();
  Refusal trap;
  trap.expression = "clipboard";
  trap.place = Place::command;
  trap.source = Source::command;
  trap.command = "trap";
  trap.line = 2;
  trap.lineText = "trap \"rm -f {1} {{clipboard}}\" EXIT";
  const auto error = FlowExecutionError::shellPlaceholderUnsafe(trap);
  const std::string german = error.localizedDescription(tarnkit::TarnLanguage::de);
  const std::string english = error.localizedDescription(tarnkit::TarnLanguage::en);
  EXPECT_TRUE(
      german.starts_with("Der Wert von {{clipboard}} kann in Zeile 2 des Skripts nicht verwendet werden, "
                         "`trap \"rm -f {1} {{clipboard}}\" EXIT`: `trap` liest ihn erneut als Shell-Code; "
                         "only plain words are taken there"))
      << german;
  // The phrases the pack leaves out stay English, and so does the English text.
  EXPECT_TRUE(german.ends_with(english.substr(english.find("; only plain words")))) << german;
  EXPECT_TRUE(
      english.starts_with("The value of {{clipboard}} cannot be used on line 2 of the script, `trap \"rm -f "
                          "{1} {{clipboard}}\" EXIT`: `trap` reads it again as shell code;"))
      << english;
  EXPECT_EQ(error.localizedDescription(tarnkit::TarnLanguage::tr).find("liest"), std::string::npos);
  std::filesystem::remove(folder / "de.json");
  tarnkit::TarnLocalizationStore::shared().reloadCatalogs();
  EXPECT_EQ(error.localizedDescription(tarnkit::TarnLanguage::de), english);
}

// A long line is shown around the placeholder, cut between characters.
TEST(FlowShellRefusal, ALongLineIsShownAroundThePlaceholder) {
  const std::string accented = "e\u0301";  // one character of two code points
  std::string before;
  for (int i = 0; i < 80; ++i) before += accented;
  std::string after;
  for (int i = 0; i < 60; ++i) after += " x";
  const auto error = refusalOf("echo ok\necho " + before + " $(( {{clipboard}} ))" + after + "\necho done",
                               "a[" + runs + "]", Family::bash);
  ASSERT_TRUE(error.has_value());
  const std::string& shown = error->get<Refusal>()->lineText;
  EXPECT_EQ(error->get<Refusal>()->line, 2u);
  EXPECT_TRUE(shown.starts_with("\u2026" + accented)) << shown;
  EXPECT_TRUE(shown.ends_with(" x\u2026")) << shown;
  EXPECT_NE(shown.find("$(( {{clipboard}} ))"), std::string::npos) << shown;
  EXPECT_TRUE(platform::text::isValidUTF8(shown));
  EXPECT_LE(platform::text::graphemeCount(shown), 102u);
  // A short line is shown whole, trimmed.
  EXPECT_EQ(refusalOf("\t  unset {{clipboard}}  ", "a b", Family::bash)->get<Refusal>()->lineText,
            "unset {{clipboard}}");
}

// What each refusal advises, written as it says, binds with the same value and
// keeps it data in the real shells: the advice is a way out, not another
// refusal.
class FlowShellRefusalAdviceInShell : public shelltest::InShell {};

TEST_P(FlowShellRefusalAdviceInShell, TheAdviceBindsAndKeepsTheValueData) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  auto tz = currentTimeZone();
  const std::string marker = (dir_ / "marker").string();
  const std::string hostile = "a[$(touch " + marker + ")]";
  struct Advice {
    std::string refused;  // a script that is refused
    std::string told;     // what its refusal tells to write
    std::string written;  // the script written so
    std::string ordinary, printed;
  } advices[] = {
      {"trap \"rm -f {{clipboard}}\" EXIT", "trap 'rm -f -- \"$value\"' EXIT",
       "value={{clipboard}}\n: > \"$value\"\ntrap 'rm -f -- \"$value\"' EXIT\nprintf '[%s]' \"$value\"", "file.txt",
       "[file.txt]"},
      {"sh -c \"printf '[%s]' {{clipboard}}\"", "sh -c '\u2026 \"$1\"' sh {{clipboard}}",
       "sh -c 'printf \"[%s]\" \"$1\"' sh {{clipboard}}", "a b", "[a b]"},
      {"echo $(( {{clipboard}} + 1 ))",
       "num={{clipboard}}; case $num in ''|*[!0-9]*) echo \"not a number: $num\" >&2; exit 1;; esac",
       "num={{clipboard}}; case $num in ''|*[!0-9]*) echo \"not a number: $num\" >&2; exit 1;; esac\n"
       "echo $(( num + 1 ))",
       "41", "42\n"},
      {"unset {{clipboard}}", "name={{clipboard}}; case $name in ''|[0-9]*|*[!A-Za-z0-9_]*) exit 1;; esac",
       "name={{clipboard}}; case $name in ''|[0-9]*|*[!A-Za-z0-9_]*) exit 1;; esac\nunset \"$name\"; echo gone", "HOME",
       "gone\n"},
      {"$(echo {{clipboard}})", "case {{clipboard}} in start) \u2026 ;; esac",
       "case {{clipboard}} in start) echo started ;; *) echo other ;; esac", "start", "started\n"},
      {"cat <<'EOF'\n{{clipboard}}\nEOF", "`<<EOF` rather than `<<'EOF'`", "cat <<EOF\n{{clipboard}}\nEOF", "it's",
       "it's\n"},
  };
  for (const Advice& advice : advices) {
    const std::string value = advice.refused.starts_with("cat") ? "x\nEOF\ntouch " + marker : hostile;
    const auto refused = refusalOf(advice.refused, value, family_);
    ASSERT_TRUE(refused.has_value()) << GetParam().label << ": " << advice.refused;
    EXPECT_NE(refused->description().find(advice.told), std::string::npos) << refused->description();
    // The hostile value is refused before anything runs, or binds and runs nothing.
    FlowShellTemplate::Bound bound;
    if (!refusalOf(advice.written, value, family_)) {
      ASSERT_NO_THROW(bound = FlowShellTemplate::bind(advice.written, withClipboard(value), *tz, family_))
          << GetParam().label << ": " << advice.written;
      shelltest::runBound(shell_, bound, dir_.path());
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << GetParam().label << " ran the value in: " << advice.written;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(advice.written, withClipboard(advice.ordinary), *tz, family_));
    EXPECT_EQ(shelltest::runBound(shell_, bound, dir_.path()).stdoutString(), advice.printed)
        << GetParam().label << ": " << advice.written;
  }
}

const shelltest::ShellUnderTest everyFamily[] = {
    {"bash", "/bin/bash"},   {"zsh", "/bin/zsh"},       {"dash", "/bin/dash"}, {"mksh", "/bin/mksh"},
    {"ksh93", "/bin/ksh93"}, {"yash", "/usr/bin/yash"}, {"posh", "/bin/posh"}, {"busybox", ""},
};

INSTANTIATE_TEST_SUITE_P(Shells, FlowShellRefusalAdviceInShell, ::testing::ValuesIn(everyFamily),
                         shelltest::shellLabel);

// A backslash written before a placeholder inside "…" is a backslash there,
// also inside backquotes, which read their text once more (it was read away
// there, and the shell printed the variable's reference instead of the value).
TEST(FlowShellTemplateBackquotes, ABackslashBeforeAPlaceholderStaysABackslash) {
  auto tz = currentTimeZone();
  testsupport::TempDir dir;
  const std::pair<const char*, const char*> forms[] = {
      {"printf '[%s]' \"`printf '%s' \"\\{{clipboard}}\"`\"", "[\\v$1 it's]"},
      {"printf '[%s]' \"$(printf '%s' \"\\{{clipboard}}\")\"", "[\\v$1 it's]"},
      {"printf '[%s]' `printf '%s' \"\\{{clipboard}}\" | tr -d ' '`", "[\\v$1it's]"},
  };
  for (const char* shell : {"/bin/bash", "/bin/dash", "/bin/zsh", "/bin/mksh"}) {
    const auto family = flowShellFamily(shell);
    ASSERT_TRUE(family.has_value()) << shell;
    for (const auto& [script, printed] : forms) {
      const auto bound = FlowShellTemplate::bind(script, withClipboard("v$1 it's"), *tz, *family);
      EXPECT_EQ(shelltest::runBound(shell, bound, dir.path()).stdoutString(), printed) << shell << ": " << script;
    }
  }
}

// ---- what a dry run shows ----

// A script with a placeholder, what it prints for a value (a format with %s
// for the value; none: compared with the bound run only), the families that
// read it as written (none: all), and the values for which its dry run may keep
// the variable's reference, as no text would read the same: those holding one
// of these characters ("*": any value).
struct ShownForm {
  const char* script;
  const char* prints;
  std::vector<Family> families = {};
  const char* refersFor = "";
};

// Values other than plain words.
const char* const notPlainWords = "not plain words";

std::vector<Family> allBut(Family family) {
  std::vector<Family> all = {Family::bash, Family::zsh,  Family::ksh93, Family::mksh,
                             Family::posh, Family::yash, Family::dash,  Family::ash};
  std::erase(all, family);
  return all;
}

const std::vector<Family> ansiQuoting = {Family::bash, Family::zsh, Family::ksh93, Family::mksh, Family::ash};
const std::vector<Family> replacing = {Family::bash, Family::zsh,  Family::ksh93,
                                       Family::mksh, Family::yash, Family::ash};
const std::vector<Family> arrays = {Family::bash, Family::zsh, Family::ksh93, Family::mksh};

const ShownForm shownForms[] = {
    {"printf '[%s]' {{clipboard}}", "[%s]"},
    {"printf '[%s]' \"{{clipboard}}\"", "[%s]"},
    {"printf '[%s]' 'a{{clipboard}}b'", "[a%sb]"},
    {"printf '[%s]' $'a{{clipboard}}b'", "[a%sb]", ansiQuoting},
    {"printf '[%s]' \"$(printf '%s' \"{{clipboard}}\")\"", "[%s]"},
    {"printf '[%s]' \"$(printf '%s' '{{clipboard}}')\"", "[%s]"},
    {"printf '[%s]' \"`printf '%s' {{clipboard}}`\"", "[%s]"},
    {"printf '[%s]' \"`printf '%s' '{{clipboard}}'`\"", "[%s]"},
    {"printf '[%s]' `printf '%s' \"{{clipboard}}\"`", nullptr},
    {"printf '[%s]' \"`printf '%s' \\`printf '%s' {{clipboard}}\\``\"", nullptr},
    {"printf '[%s]' \"${u:-{{clipboard}}}\"", "[%s]", {}, "'~"},
    {"printf '[%s]' ${u:-\"{{clipboard}}\"}", "[%s]", allBut(Family::ksh93)},
    {"printf '[%s]' ${u:-\"{{clipboard}}\"}", "[%s]", {Family::ksh93}, notPlainWords},
    {"printf '[%s]' \"${u:-\"{{clipboard}}\"}\"", "[%s]", allBut(Family::ksh93)},
    // ksh93 ends the outer quotes at the inner ones: the value is split there.
    {"printf '[%s]' \"${u:-\"{{clipboard}}\"}\"", nullptr, {Family::ksh93}, notPlainWords},
    {"printf '[%s]' ${u:-'{{clipboard}}'}", "[%s]"},
    {"v=abc; printf '[%s]' \"${v/b/{{clipboard}}}\"", "[a%sc]", replacing},
    {"printf '[%s]' \\{{clipboard}}", "[%s]"},
    {"printf '[%s]' \"\\{{clipboard}}\"", "[\\%s]"},
    {"printf '[%s]' \"`printf '%s' \"\\{{clipboard}}\"`\"", "[\\%s]"},
    {"# a note: {{clipboard}}\nprintf '[%s]' ok", "[ok]"},
    {"printf '[%s]' \"`printf ok # a note: {{clipboard}}\n`\"", "[ok]"},
    {"cat <<EOF\n[{{clipboard}}]\nEOF", "[%s]\n", {}, "\n"},
    {"cat <<EOF\n[\\{{clipboard}}]\nEOF", "[\\%s]\n", {}, "\n"},
    {"cat <<'EOF'\n[{{clipboard}}]\nEOF", "[%s]\n"},
    {"x=$(cat <<EOF\n[{{clipboard}}]\nEOF\n)\nprintf '%s' \"$x\"", "[%s]", {}, notPlainWords},
    {"x=`cat <<EOF\n[{{clipboard}}]\nEOF\n`\nprintf '%s' \"$x\"", "[%s]", {}, notPlainWords},
    {"n={{clipboard}}; printf '[%s]' \"$n\"", "[%s]"},
    {"printf '[%s]' $(( {{clipboard}} + 1 ))", nullptr},
    {"x=abcdef; printf '[%s]' \"${x:{{clipboard}}}\"", nullptr, arrays, "*"},
    {"a[{{clipboard}}]=1; printf '[%s]' \"${a[@]}\"", nullptr, arrays, "*"},
    {"typeset -A h; h[{{clipboard}}]=1; print -r -- \"[${(k)h}]\"", "[%s]\n", {Family::zsh}, "*"},
    // Scripts of several lines: a line break that ends a command reads as
    // " ; "; every other one stays a line break.
    {"printf '[%s]' {{clipboard}}\nprintf '(%s)' \"{{clipboard}}\"", "[%s](%s)"},
    {"cat <<EOF\n[{{clipboard}}]\nEOF\necho done", "[%s]\ndone\n", {}, "\n"},
    {"cat <<'EOF'\n[{{clipboard}}]\nEOF\necho done", "[%s]\ndone\n"},
    {"cat <<-EOF\n\t[{{clipboard}}]\n\tEOF\necho done", "[%s]\ndone\n", {}, "\n"},
    {"cat <<-'EOF'\n\t[{{clipboard}}]\n\tEOF\necho done", "[%s]\ndone\n"},
    {"echo a; cat <<A; cat <<'B'; echo b\n[{{clipboard}}]\nA\n({{clipboard}})\nB\necho c",
     "a\n[%s]\n(%s)\nb\nc\n",
     {},
     "\n"},
    // posh reads quotes in the body while it looks for the end of "$(…)", and
    // fails the script for a value with one.
    {"x=$(cat <<'EOF'\n[{{clipboard}}]\nEOF\n)\nprintf '%s' \"$x\"", "[%s]", allBut(Family::posh)},
    {"printf '[%s|%s]' 'a\nb' {{clipboard}}\nprintf '(%s)' \"{{clipboard}}\nsecond\"", "[a\nb|%s](%s\nsecond)"},
    {"printf '[%s]' {{clipboard}} # a note\necho a # {{clipboard}}\n# {{clipboard}}\necho b\n", "[%s]a\nb\n"},
    {"if true; then\n  printf '[%s]' {{clipboard}}\nelse\n  echo no\nfi\nfor w in 1 2\ndo\n  echo \"$w\"\ndone\n"
     "while false\ndo :\ndone\necho done",
     "[%s]1\n2\ndone\n"},
    {"printf '[%s]' {{clipboard}} &&\necho and ||\necho no\necho x |\ncat", "[%s]and\nx\n"},
    {"{\n  printf '[%s]' {{clipboard}}\n}\n( echo sub\n)\nf() {\n  echo f\n}\nf", "[%s]sub\nf\n"},
    {"case {{clipboard}} in\n*)\n  echo any\n  ;;\nesac\ncase x in\nx) echo ok\n;;\ny) echo no\nesac", "any\nok\n"},
    {"x=$(\n  printf '[%s]' {{clipboard}}\n  echo x\n)\nprintf '%s' \"$x\" \"`echo y\necho z`\"", "[%s]xy\nz"},
    {"echo a\n\n\nprintf '[%s]' \\\n{{clipboard}}\necho b\n", "a\n[%s]b\n"},
    {"a=(\n1\n{{clipboard}}\n)\nprintf '[%s]' \"${a[@]}\"\n[[ -n {{clipboard}} ||\n  -z '' ]] && echo yes",
     "[1][%s]yes\n", arrays},
    // An empty delimiter: an empty line ends the body (ksh93 reads on to the
    // end of the script and fails the command).
    {"cat <<''\n[{{clipboard}}]\n\ncat <<\"\"\n({{clipboard}})\n\necho after", "[%s]\n(%s)\nafter\n",
     allBut(Family::ksh93)},
    {"cat <<-''\n\t[{{clipboard}}]\n\t\necho after", "[%s]\nafter\n", allBut(Family::ksh93)},
    {"cat <<''\n[{{clipboard}}]\n\necho after", nullptr, {Family::ksh93}},
};

std::string printedFor(const char* format, const std::string& value) {
  std::string out(format);
  for (std::size_t at = out.find("%s"); at != std::string::npos; at = out.find("%s", at + value.size())) {
    out.replace(at, 2, value);
  }
  return out;
}

// What each script prints, run by `shell` with `variables`. The scripts share
// one shell process, each read by eval in turn (a process, and a subshell, per
// script would cost more than the rest of the test); should one of them end
// that shell or not finish, each runs alone. The mark after each is echoed:
// printf is a program of its own in some shells (mksh, posh), and starting
// it after every script cost as much as the scripts themselves.
std::vector<std::string> outputsOf(const std::string& shell, const std::vector<std::string>& scripts,
                                   std::map<std::string, std::string> variables, const std::filesystem::path& dir) {
  const std::string end = "@@end of script\n";
  std::string all;
  for (std::size_t k = 0; k < scripts.size(); ++k) {
    const std::string name = "ZIVUZOVE_SHOWN_SCRIPT_" + std::to_string(k);
    variables[name] = scripts[k];
    all += "eval \"$" + name + "\" 2>/dev/null; echo '" + end.substr(0, end.size() - 1) + "'\n";
  }
  std::vector<std::string> out;
  if (const auto result = shelltest::runUntil(shell, all, variables, dir, std::chrono::seconds(60))) {
    const std::string text = result->stdoutString();
    for (std::size_t from = 0, at; (at = text.find(end, from)) != std::string::npos; from = at + end.size()) {
      out.push_back(text.substr(from, at - from));
    }
  }
  if (out.size() == scripts.size()) return out;
  out.clear();
  for (const std::string& script : scripts) {
    const auto alone = shelltest::runUntil(shell, script, variables, dir, std::chrono::seconds(30));
    out.push_back(alone ? alone->stdoutString() : "(did not finish)");
  }
  return out;
}

class FlowShellDryRunInShell : public shelltest::InShell {};

// The texts after "[DRY RUN] Would run …: " of a dry run of `scripts`, each a
// step run by `shell` with the clipboard holding `value`.
std::vector<std::string> describedScripts(const std::string& shell, const std::vector<const ShownForm*>& forms,
                                          const std::string& value) {
  using namespace enginetest;
  std::vector<FlowActionStep> steps;
  for (const ShownForm* form : forms) {
    steps.push_back(step(FlowActionKind::ShellScript{.script = form->script, .shellPath = shell}));
  }
  auto context = cliContext();
  context.clipboardText = value;
  auto e = engine();
  const auto dry = run(e, workflow(std::move(steps)), {.dryRun = true, .context = context});
  const std::string prefix = "[DRY RUN] Would run " + shell + ": ";
  std::vector<std::string> described;
  for (const FlowStepResult& result : dry.record.stepResults) {
    EXPECT_TRUE(result.succeeded && result.output.starts_with(prefix)) << result.output;
    described.push_back(result.output.starts_with(prefix) ? result.output.substr(prefix.size()) : "");
  }
  return described;
}

// A reference that a dry run keeps reads the run's variable, as the run does:
// under another name here, so that no other script can read it.
std::string withShownReferences(std::string shown) {
  for (std::size_t at; (at = shown.find("${ZIVUZOVE_TEMPLATE_")) != std::string::npos;)
    shown.replace(at, 2, "${SHOWN_");
  return shown;
}

// For hostile and odd values, the script a dry run shows, read by the real
// shell with no variable of the run set, prints what the bound run prints:
// the value as it is; neither runs the value. So does the dry run's
// description where it is not cut.
TEST_P(FlowShellDryRunInShell, TheShownScriptDoesWhatTheRunDoes) {
  testsupport::IsolatedHome home;
  auto tz = currentTimeZone();
  const std::string marker = (dir_ / "marker").string();
  const std::string values[] = {
      "it's \"$(touch " + marker + ")\" `touch " + marker + "` $HOME; touch " + marker + "\t!",
      "a\\b\\\\c\\$d\\`e\\",
      "}{\"'${x}",
      "x\nEOF\ntouch " + marker,
      "-3",
      " 4 ",
      "",
      "~/*",
      "name_1",
  };
  std::size_t compared = 0;
  for (const std::string& value : values) {
    std::vector<const ShownForm*> forms;
    std::vector<std::string> boundScripts, shownScripts, shownAsBound;
    std::map<std::string, std::string> variables, shownVariables;
    for (const ShownForm& form : shownForms) {
      if (!form.families.empty() && std::ranges::find(form.families, family_) == form.families.end()) continue;
      FlowShellTemplate::Bound bound;
      try {
        bound = FlowShellTemplate::bind(form.script, withClipboard(value), *tz, family_);
      } catch (const FlowExecutionError&) {
        continue;  // refused here; the refusal tests speak of that
      }
      shownAsBound.push_back(bound.shown);
      std::string shown = bound.shown;
      if (shown.find("${ZIVUZOVE_TEMPLATE_") != std::string::npos) {
        const std::string_view refersFor = form.refersFor;
        const bool plain = FlowShellPlaces::inert(FlowShellSlot::code, value);
        EXPECT_TRUE(refersFor == "*" || (refersFor == notPlainWords && !plain) ||
                    value.find_first_of(refersFor) != std::string::npos)
            << GetParam().label << " kept the reference for " << value << " in: " << form.script
            << "\nshown: " << shown;
        shown = withShownReferences(shown);
        for (const auto& [name, carried] : bound.variables) shownVariables["SHOWN_" + name] = carried;
      }
      forms.push_back(&form);
      boundScripts.push_back(bound.script);
      shownScripts.push_back(shown);
      variables.insert(bound.variables.begin(), bound.variables.end());
    }
    // The description: the shown text, trimmed, and cut with a mark past its
    // limit; cut as it is shown, before its references are renamed here.
    const std::vector<std::string> described = describedScripts(shell_, forms, value);
    ASSERT_EQ(described.size(), forms.size()) << GetParam().label << ": " << value;
    std::vector<std::string> describedTexts;
    for (std::size_t k = 0; k < forms.size(); ++k) {
      const std::string whole = platform::text::trimmed(shownAsBound[k]);
      if (platform::text::graphemeCount(whole) <= 180) {
        EXPECT_EQ(described[k], whole) << GetParam().label << ": " << forms[k]->script;
      } else {
        EXPECT_EQ(described[k], platform::text::prefixGraphemes(whole, 180) + "\u2026")
            << GetParam().label << ": " << forms[k]->script;
      }
      // A cut text is no whole script, and one that is the shown text runs as it does.
      const bool runs = !described[k].ends_with("\u2026") && withShownReferences(described[k]) != shownScripts[k];
      describedTexts.push_back(runs ? withShownReferences(described[k]) : ":");
    }
    std::filesystem::remove(marker);
    const auto fromBound = outputsOf(shell_, boundScripts, variables, dir_.path());
    const auto fromShown = outputsOf(shell_, shownScripts, shownVariables, dir_.path());
    const auto fromDescribed = outputsOf(shell_, describedTexts, shownVariables, dir_.path());
    EXPECT_FALSE(std::filesystem::exists(marker)) << GetParam().label << " ran " << value;
    ASSERT_EQ(fromBound.size(), forms.size()) << GetParam().label << ": " << value;
    ASSERT_EQ(fromShown.size(), forms.size()) << GetParam().label << ": " << value;
    ASSERT_EQ(fromDescribed.size(), forms.size()) << GetParam().label << ": " << value;
    for (std::size_t k = 0; k < forms.size(); ++k) {
      EXPECT_EQ(fromShown[k], fromBound[k])
          << GetParam().label << " with " << value << " in: " << forms[k]->script << "\nshown: " << shownScripts[k];
      if (describedTexts[k] != ":") {
        EXPECT_EQ(fromDescribed[k], fromBound[k])
            << GetParam().label << " with " << value << " in: " << forms[k]->script << "\ndescribed: " << described[k];
      }
      if (forms[k]->prints) {
        EXPECT_EQ(fromBound[k], printedFor(forms[k]->prints, value))
            << GetParam().label << " with " << value << " in: " << forms[k]->script;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, std::size(values) * 10) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Shells, FlowShellDryRunInShell, ::testing::ValuesIn(everyFamily), shelltest::shellLabel);

// The text of a dry run, after its "[DRY RUN] Would run …: ", run by that
// shell does what the real run of the step does.
TEST(FlowShellDryRun, TheDescriptionRunsAsTheStepDoes) {
  testsupport::IsolatedHome home;
  testsupport::TempDir work;
  using namespace enginetest;
  const std::filesystem::path marker = work / "M";
  // Short enough for the whole script to show.
  const std::string script =
      "printf '[%s]' {{clipboard}} \"{{clipboard}}\" 'q{{clipboard}}q' \"$(printf %s {{clipboard}})\"";
  for (const char* shellPath : {"/bin/bash", "/bin/dash", "/bin/zsh"}) {
    for (const std::string& value : {std::string("it's $(touch M)`touch M`"), std::string("a\\b$HOME\"}")}) {
      auto context = cliContext();
      context.clipboardText = value;
      auto e = engine();
      const auto flow = workflow({step(FlowActionKind::ShellScript{
          .script = script, .shellPath = shellPath, .workingDirectory = work.path().string()})});
      const auto dry = run(e, flow, {.dryRun = true, .context = context});
      const std::string prefix = "[DRY RUN] Would run " + std::string(shellPath) + ": ";
      const std::string& shown = dry.record.stepResults.at(0).output;
      ASSERT_TRUE(shown.starts_with(prefix)) << shown;
      const auto real = run(e, flow, {.context = context});
      ASSERT_TRUE(real.record.stepResults.at(0).succeeded) << *real.record.stepResults.at(0).errorMessage;
      const auto again =
          shelltest::runUntil(shellPath, shown.substr(prefix.size()), {}, work.path(), std::chrono::seconds(30));
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(platform::text::trimmed(again->stdoutString()), real.record.stepResults.at(0).output)
          << shellPath << ": " << shown;
      EXPECT_EQ(real.record.stepResults.at(0).output, "[" + value + "][" + value + "][q" + value + "q][" + value + "]");
      EXPECT_FALSE(std::filesystem::exists(marker)) << shellPath << ": " << shown;
    }
  }
  // Another interpreter is shown, and runs, the script with the value written in.
  auto context = cliContext();
  context.clipboardText = "it's";
  auto e = engine();
  const auto dry = run(e,
                       workflow({step(FlowActionKind::ShellScript{.script = "print(\"{{clipboard}}\")",
                                                                  .shellPath = "/usr/bin/python3"})}),
                       {.dryRun = true, .context = context});
  EXPECT_EQ(dry.record.stepResults.at(0).output, "[DRY RUN] Would run /usr/bin/python3: print(\"it's\")");
}

}  // namespace
}  // namespace zivuzove
