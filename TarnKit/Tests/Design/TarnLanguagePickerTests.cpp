/*
 * Exercises the choice of a language through a combo box picker and a pill button with a menu, and
 * the entry list with its texts and check marks. Two things are kept apart throughout: the
 * language the owner displays, passed in and changed with setLanguage, and the stored preference,
 * which also says whether the system is followed. Choosing an entry updates the preference and
 * calls the owner's handler, which in most tests appends to a list in the fixture. Because the
 * preference is shared state outside the widgets, the fixture sets up home and locale variables
 * before any widget is built.
 */
#include "TarnKit/Design/TarnLanguagePicker.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <memory>
#include <vector>

namespace tarnkit {
namespace {

// Each test starts as a fresh installation whose system language is German.
class TarnLanguagePickerTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  // The system language is taken from the environment. The other three locale variables are given
  // no value, so that the settings of the machine running the tests cannot name a different
  // language.
  testsupport::ScopedEnv language{"LANGUAGE", "de"};
  testsupport::ScopedEnv lcAll{"LC_ALL", std::nullopt};
  testsupport::ScopedEnv lcMessages{"LC_MESSAGES", std::nullopt};
  testsupport::ScopedEnv lang{"LANG", std::nullopt};
  std::vector<TarnLanguage> chosen;
  // Captures the fixture, which outlives the widgets that the tests create as locals. GoogleTest
  // builds a new fixture for each test, so the list starts empty.
  TarnLanguageSelectHandler record = [this](TarnLanguage language) { chosen.push_back(language); };
};

// Finds the first action whose text matches exactly, or gives null. The text has to be spelled as
// in the menu: "Türkçe (Turkish)", but plain "English", which has no second name in brackets.
QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

TEST_F(TarnLanguagePickerTest, EntriesNameTheSystemLanguageThenAllLanguagesByEnglishName) {
  const auto entries = tarnLanguageMenuEntries(TarnLanguage::en, true);
  // The two extra entries are the system language and the divider, so the languages start at index
  // 2. The size is asserted because the next lines index into the list.
  ASSERT_EQ(entries.size(), 2 + TarnLanguage::count);
  EXPECT_EQ(entries[0].kind, TarnLanguageMenuEntry::Kind::system);
  EXPECT_EQ(entries[0].text, "System Language (Deutsch)");
  EXPECT_EQ(entries[1].kind, TarnLanguageMenuEntry::Kind::divider);
  EXPECT_EQ(entries[2].language, TarnLanguage::ar);  // Arabic
  EXPECT_EQ(entries[2].text, "العربية (Arabic)");
  EXPECT_EQ(entries.back().language, TarnLanguage::vi);  // Vietnamese
  // Translated first entry, still naming the system language in its own name.
  EXPECT_EQ(tarnSystemLanguageEntryText(TarnLanguage::tr), "Sistem Dili (Deutsch)");
}

TEST_F(TarnLanguagePickerTest, CheckMarkFollowsTheStateAndTheOwnersLanguage) {
  // Collects all checked texts, so comparing the whole list proves that exactly one entry is
  // checked. The flag passed to tarnLanguageMenuEntries decides whether that is the system entry
  // or the owner's language.
  auto checked = [](const std::vector<TarnLanguageMenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries)
      if (entry.checked) texts.push_back(entry.text);
    return texts;
  };
  EXPECT_EQ(checked(tarnLanguageMenuEntries(TarnLanguage::tr, true)),
            std::vector<std::string>{"Sistem Dili (Deutsch)"});
  EXPECT_EQ(checked(tarnLanguageMenuEntries(TarnLanguage::tr, false)), std::vector<std::string>{"Türkçe (Turkish)"});
}

TEST_F(TarnLanguagePickerTest, FreshInstallFollowsTheSystem) {
  TarnLanguagePicker picker({.language = TarnLanguage::en, .showTitle = true, .onSelect = record});
  EXPECT_TRUE(picker.state().isFollowingSystem());
  EXPECT_EQ(picker.comboBox()->currentIndex(), 0);
  EXPECT_EQ(picker.comboBox()->currentText(), "System Language (Deutsch)");
  EXPECT_EQ(picker.titleLabel()->text(), "Language");

  TarnLanguageMenuButton button(TarnLanguage::en, record);
  button.show();
  // The click has to return while the menu is open, since the lines after it read the menu. An
  // action's icon serves as its check mark: the entry in force has one, the others have none.
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_NE(button.menu(), nullptr);
  EXPECT_FALSE(actionNamed(button.menu(), "System Language (Deutsch)")->icon().isNull());
  EXPECT_TRUE(actionNamed(button.menu(), "English")->icon().isNull());
}

TEST_F(TarnLanguagePickerTest, ChoosingTurkishStoresItAndTellsTheOwner) {
  TarnLanguagePicker picker({.language = TarnLanguage::en, .showTitle = true, .onSelect = record});
  QComboBox* combo = picker.comboBox();
  const int turkish = combo->findText("Türkçe (Turkish)");
  // findText gives -1 for a missing text, and positions 0 and 1 belong to the system entry and the
  // divider, so a language must come after 1.
  ASSERT_GT(turkish, 1);
  // Qt sends activated only for a choice made by the user, so emitting it stands in for a click on
  // the entry. The signal alone does not move the current index.
  emit combo->activated(turkish);
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "tr");
  EXPECT_FALSE(picker.state().isFollowingSystem());
  EXPECT_EQ(chosen, std::vector<TarnLanguage>{TarnLanguage::tr});

  // Plays the owner's part: told of the choice, it hands the new language back, and the picker
  // shows its title in that language.
  picker.setLanguage(TarnLanguage::tr);
  EXPECT_EQ(combo->currentText(), "Türkçe (Turkish)");
  EXPECT_EQ(picker.titleLabel()->text(), "Dil");
}

// A choice in the picker on a damaged preferences file ends neither the
// program nor the file.
TEST_F(TarnLanguagePickerTest, ChoosingOnADamagedPreferencesFileKeepsTheFile) {
  const auto file = platform::UserDefaults::standard().file();
  // The damage is done before the picker exists, so both reading the state and storing a choice
  // meet the broken file.
  testsupport::writeText(file, "[1] trailing");
  TarnLanguagePicker picker({.language = TarnLanguage::en, .showTitle = true, .onSelect = record});
  QComboBox* combo = picker.comboBox();
  // Keeps whatever is printed about the file out of the test output. The capture has to be ended
  // below, as GoogleTest allows just one at a time.
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(emit combo->activated(combo->findText("Türkçe (Turkish)")));
  EXPECT_NO_THROW(emit combo->activated(0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testsupport::readText(file), "[1] trailing");
}

TEST_F(TarnLanguagePickerTest, SystemEntryKeepsSystemStoredWhenTheOwnerEchoesTheLanguage) {
  TarnLanguage::setCurrent(TarnLanguage::fr);
  // An owner that stores the language it is told. Its setCurrent call names German outright, yet
  // the preference must end up as "system"; otherwise a later change of the system language would
  // no longer be followed.
  auto echo = [this](TarnLanguage language) {
    chosen.push_back(language);
    TarnLanguage::setCurrent(language);
  };
  TarnLanguageMenuButton button(TarnLanguage::fr, echo);
  button.show();
  EXPECT_FALSE(button.state().isFollowingSystem());
  QTest::mouseClick(&button, Qt::LeftButton);
  actionNamed(button.menu(), "System Language (Deutsch)")->trigger();
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "system");
  EXPECT_TRUE(button.state().isFollowingSystem());
  EXPECT_EQ(chosen, std::vector<TarnLanguage>{TarnLanguage::de});
}

TEST_F(TarnLanguagePickerTest, MenuButtonPillShowsTheShortCode) {
  const std::pair<TarnLanguage, const char*> cases[] = {{TarnLanguage::zhHant, "ZH-TW"}, {TarnLanguage::ptPT, "PT-PT"},
                                                        {TarnLanguage::ptBR, "PT"},      {TarnLanguage::zhHans, "ZH"},
                                                        {TarnLanguage::tr, "TR"},        {TarnLanguage::en, "EN"}};
  TarnLanguageMenuButton button(TarnLanguage::en, record);
  for (const auto& [language, code] : cases) {
    button.setLanguage(language);
    EXPECT_EQ(button.label().title, code);
    EXPECT_EQ(button.label().symbolName, "globe");
  }
  button.setLanguage(TarnLanguage::tr);
  EXPECT_EQ(button.toolTip(), "Dil");

  QTest::mouseClick(&button, Qt::LeftButton);
  actionNamed(button.menu(), "Türkçe (Turkish)")->trigger();
  EXPECT_EQ(TarnLanguage::storedPreferenceCode(), "tr");
  // The list holds the menu choice alone, although setLanguage was called seven times before: a
  // change made by the owner is not reported back to it.
  EXPECT_EQ(chosen, std::vector<TarnLanguage>{TarnLanguage::tr});
}

TEST_F(TarnLanguagePickerTest, StateIsReadAgainWhenShown) {
  TarnLanguagePicker picker({.language = TarnLanguage::en, .showTitle = false, .onSelect = record});
  EXPECT_TRUE(picker.state().isFollowingSystem());
  TarnLanguage::setCurrent(TarnLanguage::it);  // chosen elsewhere, e.g. the main menu
  // A picker that is already built does not notice the change by itself; it reads the preference
  // again when it is shown.
  EXPECT_TRUE(picker.state().isFollowingSystem());
  picker.show();
  EXPECT_FALSE(picker.state().isFollowingSystem());
  EXPECT_EQ(picker.comboBox()->currentText(), "English");  // the owner's language
}

TEST_F(TarnLanguagePickerTest, UntitledPickerStaysBetween190And260Wide) {
  for (TarnLanguage language : {TarnLanguage::en, TarnLanguage::ptPT, TarnLanguage::id}) {
    TarnLanguage::setCurrent(language);
    TarnLanguagePicker picker({.language = language, .showTitle = false, .onSelect = record});
    // Until the picker is shown, isVisible is false for its children too, and the check of the
    // title label would prove nothing.
    picker.show();
    picker.adjustSize();
    EXPECT_FALSE(picker.titleLabel()->isVisible());
    EXPECT_GE(picker.comboBox()->width(), 190) << language.rawValue();
    EXPECT_LE(picker.comboBox()->width(), 260) << language.rawValue();
  }
}

TEST_F(TarnLanguagePickerTest, MenuOpensInTheButtonsDirection) {
  TarnLanguageMenuButton button(TarnLanguage::ar, record);
  // A menu is a window, and Qt does not pass a layout direction on to child windows, so the menu
  // has to be given the button's direction.
  button.setLayoutDirection(Qt::RightToLeft);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.menu()->layoutDirection(), Qt::RightToLeft);
}

}  // namespace
}  // namespace tarnkit
