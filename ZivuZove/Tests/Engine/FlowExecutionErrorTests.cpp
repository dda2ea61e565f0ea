#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

using E = FlowExecutionError;

TEST(FlowExecutionError, EnglishTexts) {
  testsupport::IsolatedHome home;
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  std::string letters(300, 'x');
  struct Case {
    E error;
    std::string text;
  } cases[] = {
      {E::stepTimedOut(30), "Step timed out after 30.0s."},
      {E::stepTimedOut(1), "Step timed out after 1.0s."},
      {E::invalidWebhookURL("ftp://x"), "Invalid webhook URL: 'ftp://x'"},
      {E::webhookHTTPStatus(500, "\n\n" + letters + "\n"), "HTTP 500: " + letters.substr(0, 240)},
      {E::webhookHTTPStatus(500, "   \n "), "HTTP 500"},
      {E::suiteIPCRejected(tarnkit::TarnSuiteApp::tarnRAM, tarnkit::TarnSuiteCommandKind::ramSmartOffload),
       "Suite IPC 'ramSmartOffload' could not be delivered to TarnRAM (not running or not installed)."},
      {E::shellFailed(3, "\n\n"), "Shell exited with code 3."},
      {E::shellFailed(1, "  no such file\n"), "no such file"},
      {E::openTargetFailed("Nowhere"), "Could not open URL or application: 'Nowhere'"},
      {E::shellValueTooLarge("BIG", 200000),
       "The value of BIG is too large to hand to the shell (200000 bytes with its name; the system takes at most "
       "131072 bytes per variable)."},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.error.description(), tc.text);
}

TEST(FlowExecutionError, TurkishTexts) {
  testsupport::IsolatedHome home;
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::tr);
  EXPECT_EQ(E::stepTimedOut(30).description(),
            "Ad\u0131m 30.0sn sonunda zaman a\u015f\u0131m\u0131na u\u011frad\u0131.");
  EXPECT_EQ(E::openTargetFailed("x").description(), "URL veya uygulama a\u00e7\u0131lamad\u0131: 'x'");
  EXPECT_EQ(E::invalidWebhookURL("ftp://x").description(), "Ge\u00e7ersiz webhook adresi: 'ftp://x'");
  EXPECT_EQ(
      E::suiteIPCRejected(tarnkit::TarnSuiteApp::tarnRAM, tarnkit::TarnSuiteCommandKind::ramSmartOffload).description(),
      "Suite IPC 'ramSmartOffload' TarnRAM uygulamas\u0131na iletilemedi (\u00e7al\u0131\u015fm\u0131yor veya "
      "kurulu de\u011fil).");
  // Texts with one form read the same in every language.
  EXPECT_EQ(E::shellFailed(2, "\n").description(), "Shell exited with code 2.");
  EXPECT_EQ(E::webhookHTTPStatus(404, "gone").description(), "HTTP 404: gone");
  // The text follows the language of the moment it is read.
  E error = E::stepTimedOut(2);
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  EXPECT_EQ(error.description(), "Step timed out after 2.0s.");
}

}  // namespace
}  // namespace zivuzove
