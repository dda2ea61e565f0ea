/*
 * Checks how a stored preference, the system's locale variables and free-form language tags are
 * turned into one supported language, and how a choice is saved and announced. Each test runs with
 * a private home and French as the system language, so an expected "fr" usually means that the
 * code fell through to the system. Tests write the preference either raw, to imitate odd stored
 * content, or through the setters, and then read it back through the current language or
 * selection. A recorder created before the setters run collects the posted changes in order.
 */
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Localization/TarnLanguageSelection.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/NotificationCenter.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using tarnkit::TarnLanguage;
using tarnkit::TarnLanguageSelection;
using testsupport::ScopedEnv;

// A private home, and a system language list of exactly French.
class TarnLanguageTest : public ::testing::Test {
 protected:
  // Writes the raw text past the setters, so that a test can store values no setter would write,
  // such as " PT_br\n" or "klingon".
  void storePreference(const std::string& value) {
    platform::UserDefaults::standard().set(std::string(TarnLanguage::defaultsKey), platform::Json(value));
  }
  // Returns the text exactly as stored, unlike storedPreferenceCode(), which trims it and answers
  // "system" when nothing useful is there.
  std::optional<std::string> storedPreference() {
    return platform::UserDefaults::standard().string(std::string(TarnLanguage::defaultsKey));
  }

  // Members are built in this order and destroyed in reverse, so the private home is in place
  // before the locale variables change and outlasts them.
  testsupport::IsolatedHome home_;
  ScopedEnv language_{"LANGUAGE", std::nullopt};
  ScopedEnv all_{"LC_ALL", std::nullopt};
  ScopedEnv messages_{"LC_MESSAGES", std::nullopt};
  // The one locale source left set. Tests that expect French as the system language depend on it,
  // and a test that needs another one shadows it with its own ScopedEnv.
  ScopedEnv lang_{"LANG", "fr_FR.UTF-8"};
};

// Collects the change notifications posted while it lives.
class ChangeRecorder {
 public:
  // The callback captures this, so the recorder has to stay at the same address until its
  // destructor has removed the observer.
  ChangeRecorder() {
    token_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(tarnkit::tarnLanguageDidChange),
        [this](const platform::Notification& n) { objects.push_back(n.object); });
  }
  ~ChangeRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
  // Language codes in the order posted. Tests read them straight after the setters return, so they
  // count on delivery being finished by then.
  std::vector<std::string> objects;

 private:
  platform::NotificationCenter::Token token_;
};

TEST_F(TarnLanguageTest, CasesKeepTheirOrderAndCodes) {
  const auto& all = TarnLanguage::allCases();
  // Fatal on purpose: the lines below index element 25 and take the front and back, which needs a
  // list of the right size.
  ASSERT_EQ(all.size(), 37u);
  EXPECT_EQ(all.front(), TarnLanguage::ar);
  EXPECT_EQ(all[25], TarnLanguage::ptBR);
  EXPECT_EQ(all.back(), TarnLanguage::zhHant);
  // Catches a language listed twice: the round trip through the code would still pass, but the set
  // would end up smaller than 37.
  std::unordered_set<TarnLanguage> distinct;
  for (TarnLanguage language : all) {
    EXPECT_EQ(TarnLanguage::fromRawValue(language.rawValue()), language) << language.rawValue();
    EXPECT_FALSE(language.nativeName().empty());
    distinct.insert(language);
  }
  EXPECT_EQ(distinct.size(), 37u);
  EXPECT_EQ(TarnLanguage::fromRawValue("pt-br"), std::nullopt);  // exact codes only
}

TEST_F(TarnLanguageTest, PropertiesOfTheRegionalAndRightToLeftLanguages) {
  struct Row {
    TarnLanguage language;
    std::string_view code, shortCode;
    bool rtl;
    // The language whose texts stand in when this one has none, as for pt-PT, which falls back to
    // pt-BR. The parents themselves have no parent.
    std::optional<TarnLanguage> parent;
  };
  const Row rows[] = {
      {TarnLanguage::ptBR, "pt-BR", "PT", false, std::nullopt},
      {TarnLanguage::ptPT, "pt-PT", "PT-PT", false, TarnLanguage::ptBR},
      {TarnLanguage::zhHans, "zh-Hans", "ZH", false, std::nullopt},
      {TarnLanguage::zhHant, "zh-Hant", "ZH-TW", false, TarnLanguage::zhHans},
      {TarnLanguage::ar, "ar", "AR", true, std::nullopt},
      {TarnLanguage::fa, "fa", "FA", true, std::nullopt},
      {TarnLanguage::he, "he", "HE", true, std::nullopt},
      {TarnLanguage::nb, "nb", "NB", false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(row.language.rawValue(), row.code);
    EXPECT_EQ(row.language.locale(), row.code);
    EXPECT_EQ(row.language.shortCode(), row.shortCode);
    EXPECT_EQ(row.language.isRTL(), row.rtl);
    EXPECT_EQ(row.language.layoutDirection(),
              row.rtl ? tarnkit::TarnLayoutDirection::rightToLeft : tarnkit::TarnLayoutDirection::leftToRight);
    EXPECT_EQ(row.language.fallbackParent(), row.parent);
  }
  // Adds each bool as 0 or 1 over the whole list. A total of 3 proves that ar, fa and he from the
  // table are the only right-to-left languages.
  int rtl = 0;
  for (TarnLanguage language : TarnLanguage::allCases()) rtl += language.isRTL();
  EXPECT_EQ(rtl, 3);
}

// The name is the native one followed by the English one in parentheses, except where both are the
// same. English names with their own parentheses are nested unchanged.
TEST_F(TarnLanguageTest, DisplayNames) {
  EXPECT_EQ(TarnLanguage(TarnLanguage::en).displayName(), "English");
  EXPECT_EQ(TarnLanguage(TarnLanguage::de).displayName(), "Deutsch (German)");
  EXPECT_EQ(TarnLanguage(TarnLanguage::zhHant).displayName(), "繁體中文 (Chinese (Traditional))");
}

TEST_F(TarnLanguageTest, SortedCasesFollowTheEnglishNames) {
  const auto& sorted = TarnLanguage::sortedCases();
  const std::vector<TarnLanguage> head(sorted.begin(), sorted.begin() + 6);
  // The order follows English names rather than codes: both Chinese entries come right after
  // Catalan, although their codes start with "z".
  const std::vector<TarnLanguage> expected = {TarnLanguage::ar, TarnLanguage::az,     TarnLanguage::bg,
                                              TarnLanguage::ca, TarnLanguage::zhHans, TarnLanguage::zhHant};
  EXPECT_EQ(head, expected);
  EXPECT_EQ(sorted.back(), TarnLanguage::vi);
}

TEST_F(TarnLanguageTest, MatchingTags) {
  // Tags are trimmed, compared without regard to case, and may use "_" or "-". For "  de_CH\n" the
  // region is dropped and German remains. For Chinese a script outranks a region, so "zh-Hant-CN"
  // is Traditional, while "zh-TW" without a script gets Traditional from its region. "german"
  // shows that a whole subtag must match, not just some leading letters.
  const std::vector<std::pair<std::string, std::optional<TarnLanguage>>> cases = {
      {"  de_CH\n", TarnLanguage::de},
      {"iw-IL", TarnLanguage::he},
      {"in", TarnLanguage::id},
      {"nn-NO", TarnLanguage::nb},
      {"no", TarnLanguage::nb},
      {"nb_NO", TarnLanguage::nb},
      {"zh-Hant", TarnLanguage::zhHant},
      {"zh-hant", TarnLanguage::zhHant},
      {"zh", TarnLanguage::zhHans},
      {"zh-CN", TarnLanguage::zhHans},
      {"zh-Hans-SG", TarnLanguage::zhHans},
      {"zh-TW", TarnLanguage::zhHant},
      {"zh_HK", TarnLanguage::zhHant},
      {"zh-MO", TarnLanguage::zhHant},
      {"zh-Hant-CN", TarnLanguage::zhHant},
      {"PT-br", TarnLanguage::ptBR},
      {"pt", TarnLanguage::ptBR},
      {"pt-AO", TarnLanguage::ptBR},
      {"pt-pt-x", TarnLanguage::ptPT},
      {"pt_PT", TarnLanguage::ptPT},
      {"de-AT", TarnLanguage::de},
      {"en_GB", TarnLanguage::en},
      {"EN", TarnLanguage::en},
      {"-fr-", TarnLanguage::fr},
      {"sr-Latn", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"_", std::nullopt},
      {"xx-YY", std::nullopt},
      {"german", std::nullopt},
  };
  for (const auto& [tag, expected] : cases) {
    EXPECT_EQ(TarnLanguage::match(tag), expected) << "tag '" << tag << "'";
  }
}

TEST_F(TarnLanguageTest, ResolvingAListTakesTheFirstMatchElseEnglish) {
  // "tlh" and "sr-Latn" match nothing and are passed over, "ja-JP" matches, and the exact "de"
  // after it is no longer considered.
  EXPECT_EQ(TarnLanguage::resolve({"tlh", "sr-Latn", "ja-JP", "de"}), TarnLanguage::ja);
  EXPECT_EQ(TarnLanguage::resolve({"tlh", "xx"}), TarnLanguage::en);
  EXPECT_EQ(TarnLanguage::resolve({}), TarnLanguage::en);
}

TEST_F(TarnLanguageTest, SystemLanguagesComeFromTheLocaleVariables) {
  struct Case {
    std::optional<std::string> language, all, messages, lang;
    std::vector<std::string> expected;
  };
  // LANGUAGE is split at colons and comes first, followed by LC_ALL, LC_MESSAGES and LANG, each
  // adding to the list instead of hiding the next. Encoding and modifier are cut off, so
  // "sr_RS.UTF-8@latin" gives "sr-RS". "C", "POSIX" and empty parts add nothing, and in the last
  // row the second de-DE is dropped as a duplicate.
  const std::vector<Case> cases = {
      {"pt_BR:de", std::nullopt, std::nullopt, "en_US.UTF-8", {"pt-BR", "de", "en-US"}},
      {std::nullopt, "sr_RS.UTF-8@latin", "tr_TR", "C", {"sr-RS", "tr-TR"}},
      {"", std::nullopt, "POSIX", "C.UTF-8", {}},
      {"de:de_DE::", std::nullopt, std::nullopt, "de_DE.UTF-8", {"de", "de-DE"}},
  };
  for (const Case& c : cases) {
    ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
        lang("LANG", c.lang);
    EXPECT_EQ(TarnLanguage::systemPreferredLanguages(), c.expected);
  }
  // Neither listed language is supported and "C" adds nothing, so the system list runs out and
  // English is the answer.
  ScopedEnv language("LANGUAGE", "tlh:sr"), lang("LANG", "C");
  EXPECT_EQ(TarnLanguage::systemResolved(), TarnLanguage::en);
}

TEST_F(TarnLanguageTest, CurrentReadsThePreferenceEveryTime) {
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "system");
  EXPECT_TRUE(TarnLanguage::isFollowingSystem());
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::fr);
  EXPECT_TRUE(TarnLanguageSelection::current() == TarnLanguageSelection::System{});

  storePreference(" PT_br\n");  // not a code, but a tag that matches
  // Only the surrounding white space is removed. Case and underscore stay as stored, and the match
  // to pt-BR happens when the language is resolved.
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "PT_br");
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::ptBR);

  storePreference("SYSTEM");
  EXPECT_TRUE(TarnLanguage::isFollowingSystem());
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::fr);

  // A blank preference counts as none at all, which also leaves the system in charge for the
  // Japanese check below.
  storePreference("   ");
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "system");

  ScopedEnv lang("LANG", "ja_JP.UTF-8");  // the system list is read afresh too
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::ja);
}

TEST_F(TarnLanguageTest, AnUnknownStoredLanguageFollowsTheSystemButStaysExplicit) {
  storePreference("klingon");
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::fr);
  EXPECT_FALSE(TarnLanguage::isFollowingSystem());
  const TarnLanguageSelection selection = TarnLanguageSelection::current();
  EXPECT_FALSE(selection.isSystem());
  // The explicit selection carries the language already resolved, French here, and not the unknown
  // stored text.
  EXPECT_TRUE(selection == TarnLanguageSelection::Explicit{TarnLanguage::fr});
  EXPECT_EQ(selection.resolvedLanguage(), TarnLanguage::fr);
}

TEST_F(TarnLanguageTest, SelectionEquality) {
  using S = TarnLanguageSelection;
  EXPECT_TRUE(S(S::System{}) == S(S::System{}));
  EXPECT_TRUE(S(S::Explicit{TarnLanguage::de}) == S(S::Explicit{TarnLanguage::de}));
  EXPECT_FALSE(S(S::Explicit{TarnLanguage::de}) == S(S::Explicit{TarnLanguage::tr}));
  EXPECT_FALSE(S(S::Explicit{TarnLanguage::fr}) == S(S::System{}));  // even while the system is French
  EXPECT_EQ(S(S::System{}).resolvedLanguage(), TarnLanguage::fr);
}

TEST_F(TarnLanguageTest, SettersStoreAndAnnounce) {
  ChangeRecorder changes;
  TarnLanguage::setCurrent(TarnLanguage::de);
  EXPECT_EQ(storedPreference(), "de");
  EXPECT_EQ(TarnLanguage::current(), TarnLanguage::de);
  EXPECT_TRUE(TarnLanguageSelection::current() == TarnLanguageSelection::Explicit{TarnLanguage::de});

  TarnLanguage::setCurrent(TarnLanguage::zhHant);
  EXPECT_EQ(storedPreference(), "zh-Hant");

  TarnLanguage::setFollowSystem();
  EXPECT_EQ(storedPreference(), "system");
  // Posted objects are resolved codes: following the system stores "system" but announces "fr".
  EXPECT_EQ(changes.objects, (std::vector<std::string>{"de", "zh-Hant", "fr"}));
}

TEST_F(TarnLanguageTest, ExplicitChoicesInsideApplyFollowSystemAreNotStored) {
  // Runs before the recorder exists, so "it" is stored but missing from the expected posts.
  TarnLanguage::setCurrent(TarnLanguage::it);
  ChangeRecorder changes;
  TarnLanguage::applyFollowSystem([] {
    TarnLanguage::setCurrent(TarnLanguage::de);
    EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "system");
    // Nested calls nest the suppression.
    TarnLanguage::applyFollowSystem([] { TarnLanguage::setCurrent(TarnLanguage::es); });
    // Comes after the nested call on purpose: if the inner call ended the suppression outright
    // instead of restoring the outer one, "pl" would be stored here.
    TarnLanguage::setCurrent(TarnLanguage::pl);
    EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "system");
  });
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "system");
  // Each applyFollowSystem posts the system's "fr" before running its body. The outer one gives
  // "fr" and "de", the nested one "fr" and "es", and the outer body ends with "pl".
  EXPECT_EQ(changes.objects, (std::vector<std::string>{"fr", "de", "fr", "es", "pl"}));

  // Once the body is done, explicit choices are stored again, also after a throw.
  EXPECT_THROW(TarnLanguage::applyFollowSystem([] { throw std::runtime_error("body failed"); }), std::runtime_error);
  TarnLanguage::setCurrent(TarnLanguage::nl);
  EXPECT_EQ(storedPreference(), "nl");
}

// The setters run from menu and picker actions: a damaged preferences file is
// named and kept, never thrown out of them, and no change is posted for a
// choice that was not stored.
TEST_F(TarnLanguageTest, SettersOnADamagedPreferencesFileNameItAndKeepIt) {
  const auto file = platform::UserDefaults::standard().file();
  // Text that cannot be parsed as JSON, and the same text the file must still hold after three
  // attempts to save.
  testsupport::writeText(file, "{nope");
  ChangeRecorder changes;
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(TarnLanguage::setCurrent(TarnLanguage::de));
  EXPECT_NO_THROW(TarnLanguage::setFollowSystem());
  EXPECT_NO_THROW(TarnLanguage::applyFollowSystem([] { TarnLanguage::setCurrent(TarnLanguage::fr); }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(file.string() + ": damaged"), std::string::npos) << err;
  EXPECT_NE(err.find("The language was not saved; the file is left unchanged."), std::string::npos) << err;
  EXPECT_EQ(testsupport::readText(file), "{nope");
  // Only the body's own choice, which is never stored, is posted.
  EXPECT_EQ(changes.objects, std::vector<std::string>{"fr"});
}

TEST_F(TarnLanguageTest, JsonIsTheCodeAndReadsTolerantly) {
  EXPECT_EQ(TarnLanguage(TarnLanguage::zhHant).toJSON(), platform::Json("zh-Hant"));
  // Strings go through the same tolerant matching as tags. Empty, "System", unknown and non-string
  // values decode without an error to the system's language, French in this fixture.
  const std::vector<std::pair<platform::Json, TarnLanguage>> cases = {
      {"pt-BR", TarnLanguage::ptBR}, {"de-DE", TarnLanguage::de},  {" nb \n", TarnLanguage::nb},
      {"", TarnLanguage::fr},        {"System", TarnLanguage::fr}, {"klingon", TarnLanguage::fr},
      {42, TarnLanguage::fr},        {nullptr, TarnLanguage::fr},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(platform::decodeJson<TarnLanguage>(json), expected) << json.dump();
  }
}

}  // namespace
