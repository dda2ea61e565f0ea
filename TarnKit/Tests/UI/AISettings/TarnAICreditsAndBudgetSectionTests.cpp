/*
 * Checks what the credits and budget section shows for a given store state, by looking up its
 * child widgets by name. Most tests put a profile or flag on the store, build and show a section,
 * and read its labels, buttons and dot. Changes made while a section is alive need a settle()
 * before the widgets are read again. The last test goes through sign-out instead and also checks
 * the request that was sent.
 */
#include "TarnKit/UI/AISettings/TarnAICreditsAndBudgetSection.hpp"

#include "../Credits/CreditsViewFixture.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tarnkit {
namespace {

using creditsviews::part;
using creditsviews::settle;
using creditsviews::shows;
using Health = TarnCreditsHealthStatus;

class TarnAICreditsAndBudgetSectionTest : public creditsviews::LocalCreditsStoreTest {
 protected:
  // Handed to the section, which flips it when the budget toggle is clicked. It belongs to the
  // fixture, so its value carries over from one section to the next within a test.
  bool showBudgetEditor = false;

  // The section is built from the store and showBudgetEditor as they are at the call, so a test
  // sets both up first. It is returned shown and settled, ready for visibility checks.
  std::unique_ptr<TarnAICreditsAndBudgetSection> make(TarnLanguage language = TarnLanguage::en) {
    auto section =
        std::make_unique<TarnAICreditsAndBudgetSection>(*store, language, QColor(169, 139, 255), showBudgetEditor);
    section->resize(560, 400);
    section->show();
    settle();
    return section;
  }
};

TEST_F(TarnAICreditsAndBudgetSectionTest, SignedOutPitchesTheAccount) {
  auto section = make();
  EXPECT_EQ(part<TarnCreditsDot>(*section, "healthDot")->color(), TarnGlassTokens::textMuted());
  EXPECT_TRUE(shows(*section, "notConnected"));
  EXPECT_FALSE(shows(*section, "refresh"));
  EXPECT_TRUE(shows(*section, "pitch"));
  EXPECT_TRUE(shows(*section, "authBlock"));
  EXPECT_FALSE(shows(*section, "balance"));
  EXPECT_FALSE(shows(*section, "budgetEditorToggle"));
  EXPECT_FALSE(shows(*section, "budgetEditor"));
}

// Signed in but with no profile: the refresh button follows the sign-in flag, while the choice
// between pitch and balance follows the profile.
TEST_F(TarnAICreditsAndBudgetSectionTest, SignedInWithoutAProfileYetKeepsThePitch) {
  store->isSignedIn = true;
  auto section = make();
  EXPECT_TRUE(shows(*section, "refresh"));
  EXPECT_FALSE(shows(*section, "notConnected"));
  EXPECT_TRUE(shows(*section, "pitch"));
  EXPECT_FALSE(shows(*section, "balance"));
}

TEST_F(TarnAICreditsAndBudgetSectionTest, BalanceAndDollarValue) {
  struct Case {
    std::int64_t available;
    std::int64_t unit;
    TarnLanguage language;
    const char* balance;
    const char* usd;
  };
  // Turkish changes the grouping mark and the unit but not the dollar format. A unit of 0 counts
  // as 1, so 2,500,000 micros show as 2,500,000 credits. A negative balance shows as zero in both
  // figures.
  const Case cases[] = {
      {12'345'678, 1000, TarnLanguage::en, "12,346 cr", "\u2248 $12.35"},
      {12'345'678, 1000, TarnLanguage::tr, "12.346 kr", "\u2248 $12.35"},
      {2'500'000, 0, TarnLanguage::en, "2,500,000 cr", "\u2248 $2.50"},
      {-4'000'000, 1000, TarnLanguage::en, "0 cr", "\u2248 $0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    signInWith({.email = "ada@example.org", .availableMicros = c.available, .creditUnitMicros = c.unit});
    auto section = make(c.language);
    EXPECT_EQ(part<QLabel>(*section, "balance")->text(), c.balance);
    EXPECT_EQ(part<QLabel>(*section, "usd")->text(), c.usd);
    EXPECT_EQ(part<QLabel>(*section, "email")->text(), "ada@example.org");
  }
  // An empty email hides its label.
  signInWith({.email = "", .availableMicros = 1});
  auto section = make();
  EXPECT_FALSE(shows(*section, "email"));
}

TEST_F(TarnAICreditsAndBudgetSectionTest, TheSummaryShowsForWarningsOrACap) {
  const TarnBudgetWarning warning{.kind = "k", .severity = "info", .message = "Balance low"};
  struct Case {
    const char* name;
    TarnCreditAccountProfile profile;
    bool summary;
  };
  // The balance is the same in all three cases, so the warning and the cap alone decide the
  // result.
  const Case cases[] = {
      {"neither", {.availableMicros = 5'000'000}, false},
      {"a warning without a cap", {.availableMicros = 5'000'000, .budgetWarnings = std::vector{warning}}, true},
      {"a cap", {.availableMicros = 5'000'000, .currentAppBudget = TarnAppBudgetStatus{.app = "ZivuZove"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signInWith(c.profile);
    auto section = make();
    // The static check and the widget on screen must agree; the editor toggle shows either way.
    EXPECT_EQ(TarnAICreditsAndBudgetSection::showsBudgetSummary(*store), c.summary);
    EXPECT_EQ(shows(*section, "budgetSummary"), c.summary);
    EXPECT_TRUE(shows(*section, "budgetEditorToggle"));
  }
}

// Three clicks open, close and reopen the editor. Text typed before closing must not come back,
// while the open or closed choice itself lives in the caller's field.
TEST_F(TarnAICreditsAndBudgetSectionTest, TheEditorToggleIsTheCardsFieldAndReopensFresh) {
  signInWith({.availableMicros = 5'000'000});
  auto section = make();
  EXPECT_FALSE(shows(*section, "budgetEditor"));
  QTest::mouseClick(part<QWidget>(*section, "budgetEditorToggle"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(showBudgetEditor);
  ASSERT_TRUE(shows(*section, "budgetEditor"));
  auto* editor = part<TarnAppBudgetEditorBlock>(*section, "budgetEditor");
  editor->state()->isExpanded = true;
  editor->state()->dailyLimitText = "42";

  QTest::mouseClick(part<QWidget>(*section, "budgetEditorToggle"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(showBudgetEditor);
  EXPECT_FALSE(shows(*section, "budgetEditor"));
  QTest::mouseClick(part<QWidget>(*section, "budgetEditorToggle"), Qt::LeftButton);
  settle();
  // Looked up again, because reopening must give a block with fresh state; the earlier pointer is
  // not used after the closing click.
  auto* fresh = part<TarnAppBudgetEditorBlock>(*section, "budgetEditor");
  EXPECT_FALSE(*fresh->state()->isExpanded);
  EXPECT_EQ(*fresh->state()->dailyLimitText, "");

  // The field outlives the section: a new section opens with the editor shown.
  auto again = make();
  EXPECT_TRUE(shows(*again, "budgetEditor"));
}

TEST_F(TarnAICreditsAndBudgetSectionTest, ErrorRowAndRefreshing) {
  signInWith({.availableMicros = 5'000'000});
  auto section = make();
  // An error that is present but empty must not leave a blank row.
  store->lastError = std::string();
  settle();
  EXPECT_FALSE(shows(*section, "lastError"));
  // 400 characters without a break: the row must hold the whole message, not a shortened one.
  const std::string longError(400, 'x');
  store->lastError = longError;
  settle();
  ASSERT_TRUE(shows(*section, "lastError"));
  EXPECT_EQ(part<TarnCreditsErrorRow>(*section, "lastError")->message().toStdString(), longError);

  store->isRefreshing = true;
  settle();
  auto* refresh = part<TarnCreditsButton>(*section, "refresh");
  EXPECT_TRUE(refresh->isBusy());
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_TRUE(refresh->label().title.isEmpty());  // the indicator alone
  // The same button pointer is read again after this, so the section has to update its refresh
  // button in place instead of replacing it.
  store->isRefreshing = false;
  settle();
  EXPECT_EQ(refresh->label().title, "Refresh");
  EXPECT_TRUE(refresh->isEnabled());
}

// The portal address ends in a slash and the opened pages still have a single one before the page
// name. The page names are the Turkish ones, and the list keeps the order of the clicks.
TEST_F(TarnAICreditsAndBudgetSectionTest, PortalButtonsOpenTheLanguagesPages) {
  signInWith({.availableMicros = 5'000'000, .portalUrl = "https://portal.test/"});
  auto section = make(TarnLanguage::tr);
  QTest::mouseClick(part<QWidget>(*section, "topUp"), Qt::LeftButton);
  QTest::mouseClick(part<QWidget>(*section, "spending"), Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://portal.test/kredi", "https://portal.test/kullanim"}));
}

TEST_F(TarnAICreditsAndBudgetSectionTest, TheDotFollowsTheStoresHealth) {
  signInWith({.availableMicros = 5'000'000});
  auto section = make();
  EXPECT_EQ(part<TarnCreditsDot>(*section, "healthDot")->color(), TarnGlassTokens::success());
  // The profile is replaced under a living section, which must recolour its dot without being
  // rebuilt: 5,000,000 micros is success, 0 is danger.
  store->profile = TarnCreditAccountProfile{.availableMicros = 0};
  settle();
  EXPECT_EQ(part<TarnCreditsDot>(*section, "healthDot")->color(), TarnGlassTokens::danger());
}

class TarnAICreditsAndBudgetSectionNetwork : public creditsviews::CreditsStoreTest {};

TEST_F(TarnAICreditsAndBudgetSectionNetwork, SigningOutSwitchesBackToThePitch) {
  signIn();
  // Declared before the section, which is given this variable and so must not outlive it.
  bool showEditor = false;
  TarnAICreditsAndBudgetSection section(*store, TarnLanguage::en, Qt::cyan, showEditor);
  section.show();
  settle();
  EXPECT_EQ(part<QLabel>(section, "balance")->text(), "12,346 cr");
  QTest::mouseClick(part<QWidget>(section, "signOut"), Qt::LeftButton);
  // Sign-out does not finish within the click, so the test waits up to five seconds for the store
  // to change and then lets the widgets catch up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !*store->isSignedIn; }, 5000));
  settle();
  EXPECT_TRUE(shows(section, "pitch"));
  EXPECT_TRUE(shows(section, "notConnected"));
  // Exactly one logout request: a click that sent two would fail here.
  EXPECT_EQ(requestsTo("POST", "/v1/logout").size(), 1u);
}

}  // namespace
}  // namespace tarnkit
