/*
 * Turns each engine error into the sentence a user reads, in English or Turkish. One visitor
 * handles the alternative held in value_ and returns a finished string; it changes nothing, so the
 * same error can be described again in another language. Most cases build both sentences whole and
 * let tarnText choose, because word order differs between the two. The HTTP status and shell exit
 * cases give the same text in both languages, and the placeholder refusal is handed to
 * flowShellRefusalText.
 */
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include "Platform/Foundation/Overloaded.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "ZivuZoveCore/Engine/FlowShellRefusalText.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string FlowExecutionError::localizedDescription(tarnkit::TarnLanguage language) const {
  // Both sentences are built before the choice is made. The views point at temporaries that live
  // until the calling return statement ends, which is enough because each handler returns an owned
  // std::string.
  auto text = [language](std::string_view en, std::string_view tr) {
    return tarnkit::tarnText(en, tr, std::nullopt, language);
  };
  // std::visit needs a handler for each alternative of Case, all with one return type, so a new
  // error without a lambda here does not compile.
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
            // Trimming comes before the cut, so leading blanks do not use up the 240 characters.
            // Counting graphemes instead of bytes keeps the cut from splitting a multi-byte
            // character.
            std::string excerpt = platform::text::prefixGraphemes(platform::text::trimmed(e.body), 240);
            std::string head = "HTTP " + std::to_string(e.code);
            // Code 500 with the body " oops " gives "HTTP 500: oops"; a blank body gives "HTTP
            // 500" with no dangling colon.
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
            // The script's own error output replaces the exit code and is not shortened. With code
            // 127 and blank output the text is "Shell exited with code 127."
            return trimmed.empty() ? "Shell exited with code " + std::to_string(e.code) + "." : trimmed;
          },
          [&](const OpenTargetFailed& e) {
            return text("Could not open URL or application: '" + e.target + "'",
                        "URL veya uygulama a\u00e7\u0131lamad\u0131: '" + e.target + "'");
          },
          [&](const ShellValueTooLarge& e) {
            std::string bytes = std::to_string(e.bytes);
            // An empty name marks the script itself, which has no variable to mention; the byte
            // count then covers the script alone.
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
          [&](const ShellPlaceholderUnsafe& e) { return flowShellRefusalText(e, language); },
          [&](const ValueHoldsNUL& e) {
            return text("The step '" + e.stepName + "' was not run: the value of " + e.field +
                            " holds a NUL character, which no path, name or argument may contain.",
                        "'" + e.stepName +
                            "' ad\u0131m\u0131 \u00e7al\u0131\u015ft\u0131r\u0131lmad\u0131: " + e.field +
                            " de\u011feri bir NUL karakteri i\u00e7eriyor; hi\u00e7bir yol, ad veya arg\u00fcman "
                            "bunu i\u00e7eremez.");
          },
          [&](const URLAuthorityChanged& e) {
            // The message ends with the template, not the rendered URL, so the value that was
            // refused is not shown.
            return text(
                "A placeholder's value would change the scheme, user, host or port of the URL: " + e.templateText,
                "Bir yer tutucunun de\u011feri URL'nin \u015femas\u0131n\u0131, kullan\u0131c\u0131s\u0131n\u0131, "
                "sunucusunu veya ba\u011flant\u0131 noktas\u0131n\u0131 de\u011fi\u015ftirecekti: " +
                    e.templateText);
          },
          [&](const URLValueMakesDotSegment& e) {
            // URL resolution drops a ".." together with the segment before it: "/a/../b" becomes
            // "/b".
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
