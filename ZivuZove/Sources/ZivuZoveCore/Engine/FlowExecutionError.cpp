#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include "Platform/Foundation/Overloaded.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {
namespace {

using ShellRefusal = FlowExecutionError::ShellPlaceholderUnsafe;

// One refusal's text in one language: where the value stands, what the shell
// makes of it there and what that place takes, and what to write instead.
struct ShellRefusalWords {
  std::string head;     // the placeholder, where it stands
  std::string why;      // who does what with the value
  std::string taken;    // which values that place takes, with the terms defined
  std::string instead;  // what to write instead
};

std::string shellRefusalCode(const std::string& text) { return "`" + text + "`"; }

// A shell's "-c" script, when the value stands in it: the command's words end
// with the shell's name and an option cluster holding "c".
bool shellRefusalInShellScript(const std::string& command) {
  const std::size_t blank = command.find_last_of(' ');
  if (blank == std::string::npos) return false;
  const std::string last = command.substr(blank + 1);
  return last.size() > 1 && last.front() == '-' && last.find('c') != std::string::npos &&
         last.find_first_not_of("abcefhiklmnorsuvx", 1) == std::string::npos;
}

// The parts of a refusal's text, in English or in Turkish, whose word order
// differs: each text is picked as a pair.
ShellRefusalWords shellRefusalWords(const ShellRefusal& e, bool turkish) {
  using Place = ShellRefusal::Place;
  using Source = ShellRefusal::Source;
  auto pick = [turkish](std::string en, std::string tr) { return turkish ? tr : en; };
  const std::string placeholder = "{{" + e.expression + "}}";
  const std::string at = e.line > 0 ? pick(" on line " + std::to_string(e.line) + " of the script",
                                           "beti\u011fin " + std::to_string(e.line) + ". sat\u0131r\u0131nda")
                                    : pick(" in the script", "betikte");
  const std::string shownLine = e.lineText.empty() ? "" : ", " + shellRefusalCode(e.lineText);
  ShellRefusalWords w;
  if (e.place == Place::hereDocument) {
    w.head = pick("The value of " + placeholder + " cannot be placed" + at,
                  placeholder + " de\u011feri " + at + " yerle\u015ftirilemez") +
             shownLine;
    w.why = pick("one of its lines would end the here-document '" + e.hereDocumentDelimiter +
                     "' (or the substitution around it) early, since a here-document whose delimiter is quoted "
                     "takes the value as it is",
                 "sat\u0131rlar\u0131ndan biri '" + e.hereDocumentDelimiter +
                     "' belgesini (ya da \u00e7evresindeki ikameyi) erken bitirir, \u00e7\u00fcnk\u00fc "
                     "s\u0131n\u0131rlay\u0131c\u0131s\u0131 t\u0131rnakl\u0131 bir here-document de\u011feri "
                     "oldu\u011fu gibi al\u0131r");
    w.instead = pick("Instead, leave the delimiter unquoted (" + shellRefusalCode("<<EOF") + " rather than " +
                         shellRefusalCode("<<'EOF'") +
                         "): there the value is expanded as data and ends nothing; then escape any $, ` and \\ of "
                         "the body's own text with a backslash.",
                     "Bunun yerine, s\u0131n\u0131rlay\u0131c\u0131y\u0131 t\u0131rnaks\u0131z b\u0131rak\u0131n (" +
                         shellRefusalCode("<<'EOF'") + " yerine " + shellRefusalCode("<<EOF") +
                         "): orada de\u011fer veri olarak a\u00e7\u0131l\u0131r ve hi\u00e7bir \u015feyi bitirmez; "
                         "sonra g\u00f6vdenin kendi metnindeki $, ` ve \\ karakterlerinin \u00f6n\u00fcne ters "
                         "e\u011fik \u00e7izgi koyun.");
    return w;
  }
  w.head = pick("The value of " + placeholder + " cannot be used" + at,
                placeholder + " de\u011feri " + at + " kullan\u0131lamaz") +
           shownLine;
  const std::string command = shellRefusalCode(e.command.empty() ? "\u2026" : e.command);
  std::string verb;
  switch (e.place) {
    case Place::arithmetic:
      verb = pick("evaluates it as arithmetic, where a value such as a[$(cmd)] runs cmd",
                  "aritmetik olarak de\u011ferlendirir; orada a[$(komut)] gibi bir de\u011fer komutu "
                  "\u00e7al\u0131\u015ft\u0131r\u0131r");
      break;
    case Place::resourceLimit:
      verb = pick("takes it as a resource limit", "kaynak s\u0131n\u0131r\u0131 olarak al\u0131r");
      break;
    case Place::variableName:
      verb = pick("takes it as a variable's name", "de\u011fi\u015fken ad\u0131 olarak al\u0131r");
      break;
    case Place::command: verb = pick("reads it again as shell code", "kabuk kodu olarak yeniden okur"); break;
    default: verb = pick("runs it as a command", "komut olarak \u00e7al\u0131\u015ft\u0131r\u0131r"); break;
  }
  // Who does what: the English subject and verb, or the Turkish subject, "onu"
  // (it) and the verb.
  const std::string it = pick(" ", " onu ");
  switch (e.source) {
    case Source::command: w.why = command + it + verb; break;
    case Source::assignment:
      w.why = pick("the assignment ", "") + command + pick(" ", " atamas\u0131 onu ") + verb;
      break;
    case Source::commandName:
      w.why = pick("the word it stands in is the command's name, which the shell runs",
                   "i\u00e7inde durdu\u011fu s\u00f6zc\u00fck komutun ad\u0131d\u0131r ve kabuk onu "
                   "\u00e7al\u0131\u015ft\u0131r\u0131r");
      break;
    case Source::unsureCommandName:
      w.why = pick(
          "the command's name is not written out plainly (it is computed when the script runs, or spelt "
          "so that only a shell reads it), so which command gets the value is not known, and some, such "
          "as eval, run their words as code",
          "komutun ad\u0131 d\u00fcz yaz\u0131lmam\u0131\u015f (betik \u00e7al\u0131\u015f\u0131rken "
          "hesaplan\u0131yor ya da yaln\u0131zca bir kabu\u011fun okuyaca\u011f\u0131 bi\u00e7imde "
          "yaz\u0131lm\u0131\u015f), bu y\u00fczden de\u011feri hangi komutun alaca\u011f\u0131 "
          "bilinmez; eval gibi baz\u0131lar\u0131 s\u00f6zc\u00fcklerini kod olarak "
          "\u00e7al\u0131\u015ft\u0131r\u0131r");
      break;
    case Source::hereDocumentReader:
      w.why = pick("the here-document it stands in is read by ", "i\u00e7inde durdu\u011fu here-document'i okuyan ") +
              command + pick(", which ", " onu ") + verb;
      break;
    case Source::pipeline:
      w.why = pick("it goes down the pipeline ", "de\u011fer ") + command +
              pick(", whose later command ", " boru hatt\u0131ndan ge\u00e7er ve sonraki komut onu ") + verb;
      break;
    case Source::arithmetic:
      w.why = e.place == Place::arithmetic
                  ? pick("the arithmetic around it evaluates it, where a value such as a[$(cmd)] runs cmd",
                         "\u00e7evresindeki aritmetik i\u015flem onu de\u011ferlendirir; orada a[$(komut)] gibi bir "
                         "de\u011fer komutu \u00e7al\u0131\u015ft\u0131r\u0131r")
                  : pick("the arithmetic around it ", "\u00e7evresindeki aritmetik i\u015flem onu ") + verb;
      break;
    case Source::parameterExpansion:
      w.why = pick("the expansion ", "") + command + pick(" ", " a\u00e7\u0131l\u0131m\u0131 onu ") + verb;
      break;
    case Source::globQualifier:
      w.why = pick("zsh's glob qualifier ", "zsh'in ") + command + pick(" ", " glob niteleyicisi onu ") + verb;
      break;
    case Source::unsureReading:
      w.why = pick("the shells read this part of the script differently, some of them as commands",
                   "kabuklar beti\u011fin bu b\u00f6l\u00fcm\u00fcn\u00fc farkl\u0131 okur, baz\u0131lar\u0131 komut "
                   "olarak");
      break;
    case Source::alias:
      w.why = pick("an alias used before it changes how the shell reads this line",
                   "daha \u00f6nce kullan\u0131lan bir takma ad (alias) kabu\u011fun bu sat\u0131r\u0131 "
                   "okuyu\u015funu de\u011fi\u015ftirir");
      break;
    case Source::shellOption:
      w.why = pick("a shell option set before it or by its command changes how the shell reads this line",
                   "daha \u00f6nce ya da komutunca ayarlanan bir kabuk se\u00e7ene\u011fi kabu\u011fun bu "
                   "sat\u0131r\u0131 okuyu\u015funu de\u011fi\u015ftirir");
      break;
  }
  const std::string instead = pick("Instead, ", "Bunun yerine, ");
  auto checkFirst = [&](const std::string& check, const std::string& then) {
    return instead +
           pick("check in the script that it is " +
                    std::string(e.place == Place::variableName ? "a name" : "a number") +
                    (e.place == Place::arithmetic ? " before using it: " : " first: "),
                std::string(e.place == Place::arithmetic ? "kullanmadan \u00f6nce " : "\u00f6nce ") + "betikte " +
                    (e.place == Place::variableName ? "ad" : "say\u0131") + " oldu\u011funu denetleyin: ") +
           shellRefusalCode(check) + pick(", then write ", ", sonra orada ") + shellRefusalCode(then) +
           pick(" there.", " yaz\u0131n.");
  };
  switch (e.place) {
    case Place::arithmetic:
      w.taken = pick(
          "only a plain number is taken there (digits with an optional sign and decimal point, blanks "
          "around them, or nothing)",
          "orada yaln\u0131zca d\u00fcz bir say\u0131 kabul edilir (iste\u011fe ba\u011fl\u0131 i\u015faret "
          "ve ondal\u0131k noktas\u0131yla rakamlar, \u00e7evresinde bo\u015fluklar ya da hi\u00e7bir "
          "\u015fey)");
      w.instead = checkFirst("num=" + placeholder + "; case $num in ''|*[!0-9]*) echo \"" +
                                 pick("not a number", "say\u0131 de\u011fil") + ": $num\" >&2; exit 1;; esac",
                             "$num");
      break;
    case Place::resourceLimit:
      w.taken = pick("only a plain number or unlimited is taken there",
                     "orada yaln\u0131zca d\u00fcz bir say\u0131 ya da unlimited kabul edilir");
      w.instead =
          checkFirst("num=" + placeholder + "; case $num in unlimited) ;; ''|*[!0-9]*) exit 1;; esac", "\"$num\"");
      break;
    case Place::variableName:
      w.taken = pick(
          "only a plain name (letters, digits and _, not beginning with a digit) or a plain number is "
          "taken there",
          "orada yaln\u0131zca d\u00fcz bir ad (rakamla ba\u015flamayan harfler, rakamlar ve _) ya da "
          "d\u00fcz bir say\u0131 kabul edilir");
      w.instead =
          checkFirst("name=" + placeholder + "; case $name in ''|[0-9]*|*[!A-Za-z0-9_]*) exit 1;; esac", "\"$name\"");
      break;
    case Place::command:
      w.taken = pick(
          "only plain words are taken there (plain words: letters, digits, blanks and . , : @ % + - _ / "
          "only)",
          "orada yaln\u0131zca d\u00fcz s\u00f6zc\u00fckler kabul edilir (d\u00fcz s\u00f6zc\u00fckler: "
          "yaln\u0131zca harfler, rakamlar, bo\u015fluklar ve . , : @ % + - _ /)");
      if (e.source == Source::command && shellRefusalInShellScript(e.command)) {
        w.instead = instead +
                    pick("give it to the script as an argument and refer to it as \"$1\" there: ",
                         "de\u011feri beti\u011fe arg\u00fcman olarak verin ve orada \"$1\" diye ba\u015fvurun: ") +
                    shellRefusalCode(e.command + " '\u2026 \"$1\"' sh " + placeholder) + ".";
      } else {
        w.instead =
            instead +
            pick("let it go through a variable: set one on a line of its own (",
                 "de\u011feri bir de\u011fi\u015fkenden ge\u00e7irin: kendi sat\u0131r\u0131nda atay\u0131n (") +
            shellRefusalCode("value=" + placeholder) + pick(") and write ", ") ve kodda tek t\u0131rnak i\u00e7inde ") +
            shellRefusalCode("\"$value\"") +
            pick(" inside single quotes in the code, as in ", " yaz\u0131n, \u00f6rne\u011fin ") +
            shellRefusalCode("trap 'rm -f -- \"$value\"' EXIT") + ".";
      }
      break;
    default:
      w.taken = pick("no value but the empty one is taken there",
                     "orada bo\u015f de\u011ferden ba\u015fka de\u011fer kabul edilmez");
      if (e.source == Source::unsureReading) {
        w.instead = instead + pick(
                                  "keep a here-document's body inside the substitution that opens it, and end "
                                  "each here-document with its plain delimiter alone on a line.",
                                  "here-document g\u00f6vdesini onu a\u00e7an ikamenin i\u00e7inde tutun ve her "
                                  "here-document'i kendi sat\u0131r\u0131nda tek ba\u015f\u0131na duran "
                                  "s\u0131n\u0131rlay\u0131c\u0131s\u0131yla bitirin.");
      } else if (e.source == Source::shellOption) {
        w.instead = instead +
                    pick(
                        "write the option's name in the script, and set the value into a variable on a line "
                        "before the one that sets the option (",
                        "se\u00e7ene\u011fin ad\u0131n\u0131 beti\u011fe yaz\u0131n ve de\u011feri "
                        "se\u00e7ene\u011fi ayarlayan sat\u0131rdan \u00f6nceki bir sat\u0131rda bir "
                        "de\u011fi\u015fkene at\u0131n (") +
                    shellRefusalCode("value=" + placeholder) + pick("), then write ", "), sonra ") +
                    shellRefusalCode("\"$value\"") + pick(" after it.", " yaz\u0131n.");
      } else if (e.source == Source::alias) {
        w.instead =
            instead + pick("write out the alias's body where it is used, or define a function.",
                           "takma ad\u0131n g\u00f6vdesini kullan\u0131ld\u0131\u011f\u0131 yere a\u00e7\u0131k\u00e7a "
                           "yaz\u0131n ya da bir i\u015flev tan\u0131mlay\u0131n.");
      } else {
        w.instead =
            instead +
            pick("write the command's name in the script and give the value as an argument (",
                 "komutun ad\u0131n\u0131 beti\u011fe kendiniz yaz\u0131n ve de\u011feri arg\u00fcman olarak "
                 "verin (") +
            shellRefusalCode("mytool -- " + placeholder) +
            pick("), or let it pick among commands written out: ",
                 ") ya da de\u011ferin yaz\u0131l\u0131 komutlar aras\u0131ndan se\u00e7mesini sa\u011flay\u0131n: ") +
            shellRefusalCode("case " + placeholder + " in start) \u2026 ;; esac") + ".";
      }
      break;
  }
  return w;
}

std::string shellRefusalSentence(const ShellRefusalWords& w) {
  return w.head + ": " + w.why + (w.taken.empty() ? "" : "; " + w.taken) + ". " + w.instead;
}

}  // namespace

std::string FlowExecutionError::localizedDescription(tarnkit::TarnLanguage language) const {
  auto text = [language](std::string_view en, std::string_view tr) {
    return tarnkit::tarnText(en, tr, std::nullopt, language);
  };
  return std::visit(
      platform::Overloaded{
          [&](const StepTimedOut& e) {
            std::string s = detail::oneDecimal(e.seconds);
            return text("Step timed out after " + s + "s.",
                        "Ad\u0131m " + s + "sn sonunda zaman a\u015f\u0131m\u0131na u\u011frad\u0131.");
          },
          [&](const InvalidWebhookURL& e) {
            return text("Invalid webhook URL: '" + e.url + "'", "Ge\u00e7ersiz webhook adresi: '" + e.url + "'");
          },
          [&](const WebhookHTTPStatus& e) {
            std::string excerpt = platform::text::prefixGraphemes(platform::text::trimmed(e.body), 240);
            std::string head = "HTTP " + std::to_string(e.code);
            return excerpt.empty() ? head : head + ": " + excerpt;
          },
          [&](const SuiteIPCRejected& e) {
            std::string command(platform::rawValue(e.command));
            std::string app(platform::rawValue(e.targetApp));
            return text(
                "Suite IPC '" + command + "' could not be delivered to " + app + " (not running or not installed).",
                "Suite IPC '" + command + "' " + app +
                    " uygulamas\u0131na iletilemedi (\u00e7al\u0131\u015fm\u0131yor veya kurulu de\u011fil).");
          },
          [&](const ShellFailed& e) {
            std::string trimmed = platform::text::trimmed(e.stderr);
            return trimmed.empty() ? "Shell exited with code " + std::to_string(e.code) + "." : trimmed;
          },
          [&](const OpenTargetFailed& e) {
            return text("Could not open URL or application: '" + e.target + "'",
                        "URL veya uygulama a\u00e7\u0131lamad\u0131: '" + e.target + "'");
          },
          [&](const ShellValueTooLarge& e) {
            std::string bytes = std::to_string(e.bytes);
            if (e.name.empty()) {
              return text("The script is too large to hand to the shell (" + bytes +
                              " bytes; the system takes at most 131072 bytes per argument).",
                          "Betik kabu\u011fa aktar\u0131lamayacak kadar b\u00fcy\u00fck (" + bytes +
                              " bayt; sistem arg\u00fcman ba\u015f\u0131na en fazla 131072 bayt kabul eder).");
            }
            return text("The value of " + e.name + " is too large to hand to the shell (" + bytes +
                            " bytes with its name; the system takes at most 131072 bytes per variable).",
                        e.name + " de\u011feri kabu\u011fa aktar\u0131lamayacak kadar b\u00fcy\u00fck (ad\u0131yla " +
                            bytes +
                            " bayt; sistem de\u011fi\u015fken ba\u015f\u0131na en fazla 131072 bayt kabul eder).");
          },
          [&](const ShellPlaceholderUnsafe& e) {
            return text(shellRefusalSentence(shellRefusalWords(e, false)),
                        shellRefusalSentence(shellRefusalWords(e, true)));
          },
          [&](const ValueHoldsNUL& e) {
            return text("The step '" + e.stepName + "' was not run: the value of " + e.field +
                            " holds a NUL character, which no path, name or argument may contain.",
                        "'" + e.stepName +
                            "' ad\u0131m\u0131 \u00e7al\u0131\u015ft\u0131r\u0131lmad\u0131: " + e.field +
                            " de\u011feri bir NUL karakteri i\u00e7eriyor; hi\u00e7bir yol, ad veya arg\u00fcman "
                            "bunu i\u00e7eremez.");
          },
          [&](const URLAuthorityChanged& e) {
            return text(
                "A placeholder's value would change the scheme, user, host or port of the URL: " + e.templateText,
                "Bir yer tutucunun de\u011feri URL'nin \u015femas\u0131n\u0131, kullan\u0131c\u0131s\u0131n\u0131, "
                "sunucusunu veya ba\u011flant\u0131 noktas\u0131n\u0131 de\u011fi\u015ftirecekti: " +
                    e.templateText);
          },
          [&](const URLValueMakesDotSegment& e) {
            return text(
                "A placeholder's value would make a \".\" or \"..\" segment of the URL's path: " + e.templateText,
                "Bir yer tutucunun de\u011feri URL'nin yolunda \".\" ya da \"..\" b\u00f6l\u00fcm\u00fc "
                "olu\u015fturacakt\u0131: " +
                    e.templateText);
          },
          [&](const URLValueOutOfPlace& e) {
            return text(
                "A placeholder's value holds a character that cannot stand where the URL's scheme, host or port go: " +
                    e.templateText,
                "Bir yer tutucunun de\u011feri, URL'de \u015feman\u0131n, sunucunun veya ba\u011flant\u0131 "
                "noktas\u0131n\u0131n yerinde bulunamayacak bir karakter i\u00e7eriyor: " +
                    e.templateText);
          },
      },
      value_);
}

}  // namespace zivuzove
