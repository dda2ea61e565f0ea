#include "TarnKit/UI/Credits/TarnCreditsHeaderPill.hpp"
#include "TarnKit/UI/Credits/TarnCreditsWalletPopover.hpp"

#include "CreditsViewFixture.hpp"
#include "Platform/Foundation/Date.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tarnkit {
namespace {

using creditsviews::part;
using creditsviews::settle;
using creditsviews::shows;
using Health = TarnCreditsHealthStatus;
using L = TarnLanguage;

class TarnCreditsViewsTest : public creditsviews::LocalCreditsStoreTest {};

// ---- popover ----------------------------------------------------------------------------------

TEST_F(TarnCreditsViewsTest, PopoverBodyNeedsASignInAndAProfile) {
  store->isSignedIn = true;
  TarnCreditsWalletPopover popover(*store, Qt::cyan, L::en);
  settle();
  EXPECT_EQ(popover.width(), TarnCreditsWalletPopover::fixedWidth);
  EXPECT_TRUE(shows(popover, "signedOutBody"));
  EXPECT_EQ(part<QLabel>(popover, "explanation")->text().toStdString(),
            "Connect your " + TarnCreditsAccountManager::portalHost() +
                " account once to share Tarnhouse AI credits and per-app spending limits across all Tarnhouse apps.");
  signInWith({.availableMicros = 5'000'000});
  EXPECT_TRUE(shows(popover, "signedInBody"));
  EXPECT_FALSE(popover.findChild<QWidget*>("signedOutBody"));
  EXPECT_TRUE(shows(popover, "budgetSummary"));  // always, with the no-budget sentence
  EXPECT_TRUE(shows(popover, "budgetEditor"));
}

TEST_F(TarnCreditsViewsTest, PopoverBalanceCard) {
  struct Case {
    TarnCreditAccountProfile profile;
    const char* balance;
    const char* usd;
    std::optional<const char*> held;
    bool email;
  };
  const Case cases[] = {
      {{.email = "ada@example.org", .heldMicros = 0, .availableMicros = 12'345'678},
       "12,346 cr",
       "\u2248 $12.35",
       std::nullopt,
       true},
      {{.email = "", .heldMicros = 1, .availableMicros = -3}, "0 cr", "\u2248 $0.00", "\u00B7 Held: 0", false},
      {{.heldMicros = 500'000, .availableMicros = 2'000'000}, "2,000 cr", "\u2248 $2.00", "\u00B7 Held: 500", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    signInWith(c.profile);
    TarnCreditsWalletPopover popover(*store, Qt::cyan, L::en);
    settle();
    EXPECT_EQ(part<QLabel>(popover, "balance")->text(), c.balance);
    EXPECT_EQ(part<QLabel>(popover, "usd")->text(), c.usd);
    EXPECT_EQ(shows(popover, "held"), c.held.has_value());
    if (c.held) {
      EXPECT_EQ(part<QLabel>(popover, "held")->text(), *c.held);
    }
    EXPECT_EQ(shows(popover, "email"), c.email);
  }
  EXPECT_EQ(TarnCreditsWalletPopover::heldText({.heldMicros = 2500}, L::tr), "\u00B7 Bloke: 2,5");
}

TEST_F(TarnCreditsViewsTest, PopoverErrorRowAndRefreshing) {
  signInWith({.availableMicros = 5'000'000});
  TarnCreditsWalletPopover popover(*store, Qt::cyan, L::en);
  store->lastError = std::string();
  settle();
  EXPECT_FALSE(shows(popover, "lastError"));
  store->lastError = "HTTP 502: bad gateway";
  store->isRefreshing = true;
  settle();
  EXPECT_TRUE(shows(popover, "lastError"));
  EXPECT_FALSE(part<QWidget>(popover, "refresh")->isEnabled());
  EXPECT_FALSE(part<QWidget>(popover, "headerRefresh")->isEnabled());
  EXPECT_TRUE(part<TarnCreditsButton>(popover, "headerRefresh")->isBusy());
  EXPECT_EQ(part<QWidget>(popover, "headerRefresh")->toolTip(), "Refresh");
}

TEST_F(TarnCreditsViewsTest, PopoverLinksOpenTheLanguagesPortalPages) {
  signInWith({.availableMicros = 5'000'000, .portalUrl = "https://portal.test/"});
  TarnCreditsWalletPopover popover(*store, Qt::cyan, L::de);
  settle();
  QTest::mouseClick(part<QWidget>(popover, "topUp"), Qt::LeftButton);
  QTest::mouseClick(part<QWidget>(popover, "manage"), Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://portal.test/en/credits", "https://portal.test/en/usage"}));
}

// ---- pill -------------------------------------------------------------------------------------

TEST_F(TarnCreditsViewsTest, PillColorsByHealth) {
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::disconnected).dot, TarnGlassTokens::textMuted());
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::healthy).border, TarnGlassTokens::borderSubtle());
  EXPECT_NEAR(TarnCreditsHeaderPill::colors(Health::warning).border.alphaF(), 0.55, 0.005);
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::critical).glyph, TarnGlassTokens::danger());
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::healthy).glyph, TarnGlassTokens::warning());
}

TEST_F(TarnCreditsViewsTest, PillLabelTooltipAndGlyph) {
  const std::string host = TarnCreditsAccountManager::portalHost();
  const TarnBudgetWarning first{.kind = "a", .severity = "warning", .message = "Daily cap nearly reached"};
  const TarnBudgetWarning second{.kind = "b", .severity = "info", .message = "Second"};
  struct Case {
    const char* name;
    bool signedIn;
    std::optional<TarnCreditAccountProfile> profile;
    L language;
    std::string label;
    std::string tooltip;
    bool glyph;
  };
  const Case cases[] = {
      {"signed out", false, std::nullopt, L::en, "Credits", "Connect your " + host + " shared credits wallet", false},
      {"signed out, Turkish", false, std::nullopt, L::tr, "Kredi", host + " ortak kredi cüzdanınızı bağlayın", false},
      {"signed in, no profile yet", true, std::nullopt, L::en, "Credits",
       "Connect your " + host + " shared credits wallet", false},
      {"a profile while signed out", false, TarnCreditAccountProfile{.availableMicros = 9'000'000, .lowBalance = true},
       L::en, "Credits", "Connect your " + host + " shared credits wallet", false},
      {"healthy", true, TarnCreditAccountProfile{.email = "ada@example.org", .availableMicros = 12'500}, L::en,
       "12.5 cr", "12.5 cr \u00B7 ada@example.org", false},
      {"unit of 0", true, TarnCreditAccountProfile{.availableMicros = 7, .creditUnitMicros = 0}, L::en, "7 cr",
       "7 cr \u00B7 " + host, false},
      {"low balance", true, TarnCreditAccountProfile{.email = "", .availableMicros = 12'500, .lowBalance = true}, L::tr,
       "12,5 kr", "12,5 kr \u00B7 " + host, true},
      {"three warnings", true,
       TarnCreditAccountProfile{.email = "ada@example.org",
                                .availableMicros = 5'000'000,
                                .budgetWarnings = std::vector{first, second, second}},
       L::en, "5,000 cr", "5,000 cr \u00B7 ada@example.org \u2014 Daily cap nearly reached", true},
      {"nothing left", true, TarnCreditAccountProfile{.availableMicros = 0}, L::en, "0 cr", "0 cr \u00B7 " + host,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->isSignedIn = c.signedIn;
    store->profile = c.profile;
    EXPECT_EQ(TarnCreditsHeaderPill::label(*store, c.language), c.label);
    EXPECT_EQ(TarnCreditsHeaderPill::tooltip(*store, c.language), c.tooltip);
    EXPECT_EQ(TarnCreditsHeaderPill::showsWarningGlyph(*store), c.glyph);
  }
}

TEST_F(TarnCreditsViewsTest, PillOpensAndClosesThePopover) {
  signInWith({.availableMicros = 5'000'000});
  TarnCreditsHeaderPill pill(*store, Qt::cyan, L::en);
  pill.show();
  settle();
  EXPECT_EQ(pill.text(), "5,000 cr");
  EXPECT_EQ(pill.height(), pill.sizeHint().height());
  QTest::mouseClick(&pill, Qt::LeftButton);
  settle();
  ASSERT_TRUE(*pill.uiState().isPopoverPresented);
  ASSERT_NE(pill.popoverWindow(), nullptr);
  EXPECT_TRUE(pill.popoverWindow()->isVisible());
  EXPECT_NE(pill.popoverWindow()->findChild<TarnCreditsWalletPopover*>(), nullptr);

  // Dismissed from outside (a click elsewhere closes the popup window).
  pill.popoverWindow()->close();
  settle();
  EXPECT_FALSE(*pill.uiState().isPopoverPresented);
  EXPECT_EQ(pill.popoverWindow(), nullptr);

  QTest::mouseClick(&pill, Qt::LeftButton);
  settle();
  QTest::mouseClick(&pill, Qt::LeftButton);  // a second click closes it again
  settle();
  EXPECT_FALSE(*pill.uiState().isPopoverPresented);
  EXPECT_EQ(pill.popoverWindow(), nullptr);
}

TEST_F(TarnCreditsViewsTest, WithoutALanguageOfItsOwnThePillFollowsTheInterfaceLanguage) {
  TarnLanguage::setCurrent(L::en);
  TarnCreditsHeaderPill pill(*store, Qt::cyan, std::nullopt);
  TarnCreditsHeaderPill fixed(*store, Qt::cyan, L::en);
  settle();
  EXPECT_EQ(pill.text(), "Credits");
  TarnLanguage::setCurrent(L::tr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pill.text() == "Kredi"; }, 5000));
  EXPECT_EQ(pill.toolTip().toStdString(),
            TarnCreditsAccountManager::portalHost() + " ortak kredi cüzdanınızı bağlayın");
  EXPECT_EQ(fixed.text(), "Credits");
  TarnLanguage::setFollowSystem();
}

}  // namespace
}  // namespace tarnkit
