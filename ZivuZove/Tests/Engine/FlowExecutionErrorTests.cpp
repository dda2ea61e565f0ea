/*
 * Pins the exact wording of the errors a flow step reports, in English and in Turkish, with the
 * numbers, quotes and shortened output they carry. Each test takes an isolated home, sets the
 * current language, builds errors through the factories and compares description() with the whole
 * text. The language is static state behind TarnLanguage, and the text is made when description()
 * is called rather than when the error is built. The order of setCurrent and description()
 * therefore decides which language a check sees.
 */
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

using ExecutionError = FlowExecutionError;

TEST(FlowExecutionError, EnglishTexts) {
  testsupport::IsolatedHome home;
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  // 300 letters are more than the 240 an HTTP error shows, so the case proves the cut. The body
  // also begins with two newlines: were it cut before trimming, they would use up two of the 240
  // places and 238 letters would be left. A body of nothing but blanks leaves "HTTP 500" with no
  // colon.
  std::string letters(300, 'x');
  struct Case {
    ExecutionError error;
    std::string text;
  } cases[] = {
      {ExecutionError::stepTimedOut(30), "Step timed out after 30.0s."},
      {ExecutionError::stepTimedOut(1), "Step timed out after 1.0s."},
      {ExecutionError::invalidWebhookURL("ftp://x"), "Invalid webhook URL: 'ftp://x'"},
      {ExecutionError::webhookHTTPStatus(500, "\n\n" + letters + "\n"), "HTTP 500: " + letters.substr(0, 240)},
      {ExecutionError::webhookHTTPStatus(500, "   \n "), "HTTP 500"},
      {ExecutionError::suiteIPCRejected(tarnkit::TarnSuiteApp::tarnRAM, tarnkit::TarnSuiteCommandKind::ramSmartOffload),
       "Suite IPC 'ramSmartOffload' could not be delivered to TarnRAM (not running or not installed)."},
      {ExecutionError::shellFailed(3, "\n\n"), "Shell exited with code 3."},
      {ExecutionError::shellFailed(1, "  no such file\n"), "no such file"},
      {ExecutionError::openTargetFailed("Nowhere"), "Could not open URL or application: 'Nowhere'"},
      {ExecutionError::valueHoldsNUL("Zip it", "destinationPathTemplate"),
       "The step 'Zip it' was not run: the value of destinationPathTemplate holds a NUL character, which no path, "
       "name or argument may contain."},
      {ExecutionError::urlAuthorityChanged("http://127.0.0.1:8080{{env.P}}"),
       "A placeholder's value would change the scheme, user, host or port of the URL: http://127.0.0.1:8080{{env.P}}"},
      {ExecutionError::urlValueMakesDotSegment("http://h/{{env.F}}"),
       "A placeholder's value would make a \".\" or \"..\" segment of the URL's path: http://h/{{env.F}}"},
      {ExecutionError::urlValueOutOfPlace("http://{{env.H}}/hook"),
       "A placeholder's value holds a character that cannot stand where the URL's scheme, host or port go: "
       "http://{{env.H}}/hook"},
      {ExecutionError::shellValueTooLarge("BIG", 200000),
       "The value of BIG is too large to hand to the shell (200000 bytes with its name; the system takes at most "
       "131072 bytes per variable)."},
  };
  // The factories ran while the table was filled; the texts are made here, with English still the
  // current language.
  for (const auto& tc : cases) EXPECT_EQ(tc.error.description(), tc.text);
}

TEST(FlowExecutionError, TurkishTexts) {
  testsupport::IsolatedHome home;
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::tr);
  // The seconds keep one decimal in Turkish too, with "sn" in place of "s".
  EXPECT_EQ(ExecutionError::stepTimedOut(30).description(),
            "Ad\u0131m 30.0sn sonunda zaman a\u015f\u0131m\u0131na u\u011frad\u0131.");
  EXPECT_EQ(ExecutionError::openTargetFailed("x").description(), "URL veya uygulama a\u00e7\u0131lamad\u0131: 'x'");
  EXPECT_EQ(ExecutionError::invalidWebhookURL("ftp://x").description(), "Ge\u00e7ersiz webhook adresi: 'ftp://x'");
  EXPECT_EQ(
      ExecutionError::suiteIPCRejected(tarnkit::TarnSuiteApp::tarnRAM, tarnkit::TarnSuiteCommandKind::ramSmartOffload)
          .description(),
      "Suite IPC 'ramSmartOffload' TarnRAM uygulamas\u0131na iletilemedi (\u00e7al\u0131\u015fm\u0131yor veya "
      "kurulu de\u011fil).");
  EXPECT_EQ(ExecutionError::valueHoldsNUL("Zip it", "file.path").description(),
            "'Zip it' ad\u0131m\u0131 \u00e7al\u0131\u015ft\u0131r\u0131lmad\u0131: file.path de\u011feri bir NUL "
            "karakteri i\u00e7eriyor; hi\u00e7bir yol, ad veya arg\u00fcman bunu i\u00e7eremez.");
  EXPECT_EQ(ExecutionError::urlAuthorityChanged("http://h{{x}}").description(),
            "Bir yer tutucunun de\u011feri URL'nin \u015femas\u0131n\u0131, kullan\u0131c\u0131s\u0131n\u0131, "
            "sunucusunu veya ba\u011flant\u0131 noktas\u0131n\u0131 de\u011fi\u015ftirecekti: http://h{{x}}");
  EXPECT_EQ(ExecutionError::urlValueMakesDotSegment("http://h/{{x}}").description(),
            "Bir yer tutucunun de\u011feri URL'nin yolunda \".\" ya da \"..\" b\u00f6l\u00fcm\u00fc "
            "olu\u015fturacakt\u0131: http://h/{{x}}");
  EXPECT_EQ(ExecutionError::urlValueOutOfPlace("http://{{x}}/h").description(),
            "Bir yer tutucunun de\u011feri, URL'de \u015feman\u0131n, sunucunun veya ba\u011flant\u0131 "
            "noktas\u0131n\u0131n yerinde bulunamayacak bir karakter i\u00e7eriyor: http://{{x}}/h");
  // Texts with one form read the same in every language.
  EXPECT_EQ(ExecutionError::shellFailed(2, "\n").description(), "Shell exited with code 2.");
  // This body has no blanks around it and is short, so it follows the status as it is. Turkish is
  // still current here.
  EXPECT_EQ(ExecutionError::webhookHTTPStatus(404, "gone").description(), "HTTP 404: gone");
  // The text follows the language of the moment it is read.
  ExecutionError error = ExecutionError::stepTimedOut(2);
  // The error above was built while Turkish was current. It gives English after this switch, so it
  // has to hold its values (the 2 seconds) and not a finished sentence.
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  EXPECT_EQ(error.description(), "Step timed out after 2.0s.");
}

}  // namespace
}  // namespace zivuzove
