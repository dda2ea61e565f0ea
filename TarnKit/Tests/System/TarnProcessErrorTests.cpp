/*
 * Checks the texts, the equality and the cancelled flag of process error values. The tests that
 * read texts create their home first, then store a language preference, and only then call
 * description(), since the text follows the language in force at the time of reading. The equality
 * test reads no text and needs neither step.
 */
#include "TarnKit/System/TarnProcessError.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;

namespace {

// The interface language through the app's own preference, so that the host's
// locale variables never decide which texts a test sees.
void chooseLanguage(std::string_view code) {
  // The choice stays in the shared defaults until the next call, so a test can switch language
  // halfway through.
  platform::UserDefaults::standard().set(std::string(TarnLanguage::defaultsKey), platform::Json(std::string(code)));
}

}  // namespace

TEST(TarnProcessErrorTest, DescribesEachCase) {
  testsupport::IsolatedHome home;
  chooseLanguage("en");
  struct Case {
    TarnProcessError error;
    // A second argument with visible text wins once trimmed: "\n  disk full \n" gives "disk full".
    // An empty or all-whitespace one falls back to the exit code sentence.
    std::string description;
  } const cases[] = {
      {TarnProcessError::binaryNotFound("tarn-cli"), "Required executable 'tarn-cli' was not found."},
      {TarnProcessError::nonZeroExit(7, "  \n\t  \n"), "Process exited with code 7."},
      {TarnProcessError::nonZeroExit(-1, ""), "Process exited with code -1."},
      {TarnProcessError::nonZeroExit(2, "\n  disk full \n"), "disk full"},
      {TarnProcessError::cancelled(), "Operation cancelled."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.description);
    // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(c.error.what(), c.description.c_str());
    EXPECT_EQ(c.error.failureReason(), "");
    EXPECT_EQ(c.error.recoverySuggestion(), "");
  }
}

TEST(TarnProcessErrorTest, ComparesByCaseAndPayload) {
  EXPECT_EQ(TarnProcessError::nonZeroExit(1, "x"), TarnProcessError::nonZeroExit(1, "x"));
  EXPECT_FALSE(TarnProcessError::nonZeroExit(1, "x") == TarnProcessError::nonZeroExit(2, "x"));
  // An empty name must not make two different cases equal.
  EXPECT_FALSE(TarnProcessError::cancelled() == TarnProcessError::binaryNotFound(""));
  EXPECT_TRUE(TarnProcessError::cancelled().isCancelled());
}

TEST(TarnProcessErrorTest, DescribesItselfInTheLanguageOfTheMomentExceptTheExitCodeText) {
  testsupport::IsolatedHome home;
  chooseLanguage("en");
  // Built before the switch, so a text fixed at construction would still read as English below.
  const auto notFound = TarnProcessError::binaryNotFound("tarn-cli");
  const auto cancelled = TarnProcessError::cancelled();
  const auto failed = TarnProcessError::nonZeroExit(4, " \n");

  // Raised in English, read after the switch to Turkish.
  chooseLanguage("tr");
  EXPECT_EQ(notFound.description(), "Gerekli 'tarn-cli' aracı bulunamadı.");
  EXPECT_EQ(cancelled.description(), "İşlem iptal edildi.");
  EXPECT_EQ(failed.description(), "Process exited with code 4.");
  EXPECT_EQ(TarnProcessError::nonZeroExit(1, "  hata oluştu\n").description(), "hata oluştu");

  chooseLanguage("en");
  // The same object, already read in Turkish, shows that reading does not fix the text either.
  EXPECT_EQ(cancelled.description(), "Operation cancelled.");
}
