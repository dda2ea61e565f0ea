/*
 * Drives the credits popover, its header pill and two related blocks as real widgets against a
 * credits store inherited from the fixture, and checks what they show, where they open and how
 * they react. Most tests set the store's sign-in state, profile or error, build a view on it, call
 * settle() and then find child widgets by object name. settle() comes between a change and the
 * checks, since the views are expected to catch up with the store after it. The placement tests go
 * through PillWindow, which puts a pill in a window and opens the popover with a click. Tests that
 * change the interface language hand it back to the system setting at their end.
 */
#include "TarnKit/UI/Credits/TarnCreditsHeaderPill.hpp"
#include "TarnKit/UI/Credits/TarnCreditsWalletPopover.hpp"

#include "CreditsViewFixture.hpp"
#include "Platform/Foundation/Date.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsAuthBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tarnkit {
namespace {

using creditsviews::part;
using creditsviews::settle;
using creditsviews::shows;
using Health = TarnCreditsHealthStatus;
using L = TarnLanguage;

// Gives the tests their suite name. The store, the signInWith() helper and the list of opened
// links come from the base, and googletest builds a new fixture object for each test, so members
// changed in one test don't carry over.
class TarnCreditsViewsTest : public creditsviews::LocalCreditsStoreTest {};

// ---- popover ----------------------------------------------------------------------------------

TEST_F(TarnCreditsViewsTest, PopoverBodyNeedsASignInAndAProfile) {
  // Signed in but still without a profile: the flag alone must not bring up the signed-in body.
  store->isSignedIn = true;
  TarnCreditsWalletPopover popover(*store, Qt::cyan, L::en);
  settle();
  EXPECT_EQ(popover.width(), TarnCreditsWalletPopover::fixedWidth);
  EXPECT_TRUE(shows(popover, "signedOutBody"));
  EXPECT_EQ(part<QLabel>(popover, "explanation")->text().toStdString(),
            "Connect your " + TarnCreditsAccountManager::portalHost() +
                " account once to share Tarnhouse AI credits and per-app spending limits across all Tarnhouse apps.");
  // The popover already exists, so this also checks that it swaps its body live instead of
  // choosing it once at construction.
  signInWith({.availableMicros = 5'000'000});
  EXPECT_TRUE(shows(popover, "signedInBody"));
  // findChild also finds hidden widgets, so a null result means the old body has left the widget
  // tree and is not just invisible.
  EXPECT_FALSE(popover.findChild<QWidget*>("signedOutBody"));
  EXPECT_TRUE(shows(popover, "budgetSummary"));  // always, with the no-budget sentence
  EXPECT_TRUE(shows(popover, "budgetEditor"));
}

TEST_F(TarnCreditsViewsTest, PopoverBalanceCard) {
  // One wallet and the texts expected for it. An empty `held` means that the label must not be
  // shown, which differs from a label reading zero.
  struct Case {
    TarnCreditAccountProfile profile;
    const char* balance;
    const char* usd;
    std::optional<const char*> held;
    bool email;
  };
  // At 1000 micros a credit, 12'345'678 micros are 12,345.678 credits, shown as 12,346, and
  // 12.345678 dollars, shown as 12.35. A negative balance shows as 0. One held micro rounds to 0
  // credits, yet the held label still appears, because the test is on the raw amount and not on
  // the rounded text. An empty email and an unset one both hide the email label.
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
    // The profile is in place before the popover is built, so each row checks the first display
    // and not an update.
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
  // Small amounts keep a decimal, written the way the language does: 2500 micros are 2.5 credits,
  // and Turkish uses a comma.
  EXPECT_EQ(TarnCreditsWalletPopover::heldText({.heldMicros = 2500}, L::tr), "\u00B7 Bloke: 2,5");
}

TEST_F(TarnCreditsViewsTest, PopoverErrorRowAndRefreshing) {
  signInWith({.availableMicros = 5'000'000});
  TarnCreditsWalletPopover popover(*store, Qt::cyan, L::en);
  // An error that is set but empty counts as no error, so it must not leave a blank row.
  store->lastError = std::string();
  settle();
  EXPECT_FALSE(shows(popover, "lastError"));
  store->lastError = "HTTP 502: bad gateway";
  // A running refresh has to block both refresh buttons, so that neither can start a second one;
  // the header's button also shows that it is busy.
  store->isRefreshing = true;
  settle();
  EXPECT_TRUE(shows(popover, "lastError"));
  EXPECT_FALSE(part<QWidget>(popover, "refresh")->isEnabled());
  EXPECT_FALSE(part<QWidget>(popover, "headerRefresh")->isEnabled());
  EXPECT_TRUE(part<TarnCreditsButton>(popover, "headerRefresh")->isBusy());
  EXPECT_EQ(part<QWidget>(popover, "headerRefresh")->toolTip(), "Refresh");
}

TEST_F(TarnCreditsViewsTest, PopoverLinksOpenTheLanguagesPortalPages) {
  // The portal address ends in a slash, which must not be doubled when the page path is added. The
  // German view is expected to open the pages under "en".
  signInWith({.availableMicros = 5'000'000, .portalUrl = "https://portal.test/"});
  TarnCreditsWalletPopover popover(*store, Qt::cyan, L::de);
  settle();
  QTest::mouseClick(part<QWidget>(popover, "topUp"), Qt::LeftButton);
  QTest::mouseClick(part<QWidget>(popover, "manage"), Qt::LeftButton);
  // Comparing the whole list checks the order of the two clicks and also that each opened exactly
  // one page.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://portal.test/en/credits", "https://portal.test/en/usage"}));
}

// ---- pill -------------------------------------------------------------------------------------

TEST_F(TarnCreditsViewsTest, PillColorsByHealth) {
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::disconnected).dot, TarnGlassTokens::textMuted());
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::healthy).border, TarnGlassTokens::borderSubtle());
  // QColor stores alpha with limited precision, so 0.55 may come back slightly off and is compared
  // within 0.005.
  EXPECT_NEAR(TarnCreditsHeaderPill::colors(Health::warning).border.alphaF(), 0.55, 0.005);
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::critical).glyph, TarnGlassTokens::danger());
  // The glyph has a colour in the healthy state too, and it is the warning tint; whether the glyph
  // is drawn is decided separately by showsWarningGlyph().
  EXPECT_EQ(TarnCreditsHeaderPill::colors(Health::healthy).glyph, TarnGlassTokens::warning());
}

TEST_F(TarnCreditsViewsTest, PillLabelTooltipAndGlyph) {
  const std::string host = TarnCreditsAccountManager::portalHost();
  // The two messages differ, so the tooltip check can tell that the first warning is quoted and
  // the later ones are left out.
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
  // The label shows a balance only when the store is signed in and has a profile; either one alone
  // gives the connect texts. 12'500 micros make 12.5 credits. A credit unit of 0 must not be
  // divided by: 7 micros then read as 7 credits. The tooltip names the email, or the portal host
  // when the email is empty or unset. Low balance, budget warnings and an available amount of 0
  // each raise the glyph.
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
    // Both fields are set directly, without signInWith(), because some rows need combinations such
    // as a profile while signed out. The three functions checked below take the store itself, so
    // no widget and no settle() are needed.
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
  // The pill keeps to the height it asks for even as a window of its own, with no layout to hold
  // it there.
  EXPECT_EQ(pill.height(), pill.sizeHint().height());
  QTest::mouseClick(&pill, Qt::LeftButton);
  settle();
  // These two are assertions that end the test, since the lines below use the popup window through
  // its pointer.
  ASSERT_TRUE(*pill.uiState().isPopoverPresented);
  ASSERT_NE(pill.popoverWindow(), nullptr);
  EXPECT_TRUE(pill.popoverWindow()->isVisible());
  EXPECT_NE(pill.popoverWindow()->findChild<TarnCreditsWalletPopover*>(), nullptr);

  // Dismissed from outside (a click elsewhere closes the popup window).
  pill.popoverWindow()->close();
  // The close did not come from the pill, so the state has to learn of it. If isPopoverPresented
  // stayed true, the next click would count as closing and the popover would not open.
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

// A window of its own holding only the pill, placed on the primary screen.
struct PillWindow {
  // Owns everything in the fixture: the layout is installed on this window, so adding the pill
  // makes it the window's child, deleted together with it.
  QWidget window;
  // Not owned here; valid as long as `window` lives.
  TarnCreditsHeaderPill* pill;

  PillWindow(TarnCreditsAccountStore& store, TarnLanguage language) {
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(4, 4, 4, 4);
    pill = new TarnCreditsHeaderPill(store, Qt::cyan, language);
    row->addWidget(pill);
    // The size is settled before the window is shown, because callers use it to work out a
    // position before they call open().
    window.adjustSize();
  }

  // Opens the popover and waits until it is shown and laid out.
  QWidget* open() {
    // The window must be on screen before the click, as the popover is placed from the pill's
    // global position. Failures are recorded with EXPECT because ASSERT needs a function returning
    // void; the result may therefore be null, and callers assert on it.
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(pill, Qt::LeftButton);
    settle();
    QWidget* popup = pill->popoverWindow();
    EXPECT_NE(popup, nullptr);
    if (popup) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
    }
    settle();
    return popup;
  }
};

TEST_F(TarnCreditsViewsTest, PopoverIsThreeHundredFiftyTwoWideInEveryLanguageAndState) {
  const char* const states[] = {"signed out", "signed in", "signed in with an error"};
  for (const TarnLanguage language : {L::en, L::tr, L::de, L::ar}) {
    for (const char* state : states) {
      // One store serves all passes, and signInWith() leaves it signed in, so the token, the flag,
      // the profile and the error are cleared before each state is set up.
      store->manager()->clearLocalToken();
      store->isSignedIn = false;
      store->profile = std::nullopt;
      store->lastSyncedAt = platform::now();
      store->lastError = std::string();
      if (std::string_view(state) != "signed out") {
        // Chosen to be wide: a long email, and a balance of over 1.2 billion credits at 1000
        // micros each. Neither may push the popover past its fixed width.
        signInWith({.email = "a.very.long.address.for.testing@example.org",
                    .heldMicros = 5'000'000,
                    .availableMicros = 1'234'567'890'123,
                    .creditUnitMicros = 1000});
      }
      if (std::string_view(state) == "signed in with an error") {
        // One word of 300 letters without a space offers no word boundary to wrap at, the hardest
        // case for a fixed width.
        store->lastError = std::string(300, 'x');
      }
      PillWindow host(*store, language);
      QWidget* popup = host.open();
      ASSERT_NE(popup, nullptr);
      auto* popover = popup->findChild<TarnCreditsWalletPopover*>();
      ASSERT_NE(popover, nullptr);
      const std::string where = std::string(language.rawValue()) + ", " + state;
      EXPECT_EQ(popover->width(), TarnCreditsWalletPopover::fixedWidth) << where;
      // The popup window must match the popover exactly, so it adds no margin or frame of its own.
      EXPECT_EQ(popup->width(), TarnCreditsWalletPopover::fixedWidth) << where;
      // The height follows the content: nothing is squeezed below its own height.
      EXPECT_GE(popover->height(), popover->heightForWidth(TarnCreditsWalletPopover::fixedWidth)) << where;
      popup->close();
      settle();
    }
  }
}

TEST_F(TarnCreditsViewsTest, PopoverStaysOnThePillsScreenAtItsRightAndLeftEdges) {
  signInWith({.heldMicros = 1000, .availableMicros = 5'000'000, .creditUnitMicros = 1000});
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const bool rightEdge : {true, false}) {
    PillWindow host(*store, L::en);
    const QSize size = host.window.size();
    // QRect::right() is the last column inside, not the one after it. On a screen with columns 0
    // to 799, a window 100 wide is moved to 699 and covers 699 to 798, so it starts fully on the
    // screen, one column from the edge.
    host.window.move(rightEdge ? screen.right() - size.width() : screen.left(), screen.top() + 20);
    QWidget* popup = host.open();
    ASSERT_NE(popup, nullptr);
    const QRect frame(popup->pos(), popup->size());
    const char* edge = rightEdge ? "right edge" : "left edge";
    EXPECT_TRUE(screen.contains(frame)) << edge << ": " << frame.x() << "," << frame.y() << " " << frame.width();
    // Against the screen's edge; the offscreen platform may set a window 2
    // points in from where it was asked to go, as for a frame.
    const int offEdge = rightEdge ? screen.right() - frame.right() : frame.left() - screen.left();
    // Zero is flush with the edge; a negative distance would mean that the popover runs off the
    // screen.
    EXPECT_GE(offEdge, 0) << edge;
    EXPECT_LE(offEdge, 2) << edge;
    // Below the pill, 6 points off.
    EXPECT_EQ(frame.top(), host.pill->mapToGlobal(QPoint(0, host.pill->height())).y() + 6) << edge;
    // Every button can be reached: each lies inside the screen.
    for (const char* name : {"topUp", "manage", "refresh", "signOut"}) {
      const QWidget* button = part<QWidget>(*popup, name);
      ASSERT_NE(button, nullptr);
      const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
      EXPECT_TRUE(screen.contains(global)) << edge << ": " << name;
    }
    popup->close();
    settle();
  }
}

TEST_F(TarnCreditsViewsTest, PopoverOpensAboveAPillAtTheScreensBottom) {
  signInWith({.availableMicros = 5'000'000});
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  PillWindow host(*store, L::en);
  host.window.move(screen.center().x(), screen.bottom() - host.window.height());
  QWidget* popup = host.open();
  ASSERT_NE(popup, nullptr);
  // Checks the setup and not the popover: without room for its height plus the gap of 6 above the
  // pill, the position expected below would not be possible.
  ASSERT_LT(popup->height() + 6, host.pill->mapToGlobal(QPoint(0, 0)).y() - screen.top()) << "room above";
  // QRect::bottom() is the last row inside, hence the + 1. A popup from row 100 that is 400 high
  // has bottom() 499, so the pill has to start at 499 + 1 + 6 = 506.
  EXPECT_EQ(popup->geometry().bottom() + 1 + 6, host.pill->mapToGlobal(QPoint(0, 0)).y());
  popup->close();
  settle();
}

// Right to left, the column's leading edge is the right one, also for texts in
// Latin script, which would otherwise keep to the left.
TEST_F(TarnCreditsViewsTest, PopoverTextsStartAtTheRightInRightToLeftLanguages) {
  // An English message, so the Arabic view holds a Latin text next to its Arabic ones. Nobody is
  // signed in, which brings up the explanation label as well.
  store->lastError = std::string("Device approval code expired.");
  for (const TarnLanguage language : {L::ar, L::en}) {
    TarnCreditsWalletPopover popover(*store, Qt::cyan, language);
    settle();
    const auto* explanation = part<QLabel>(popover, "explanation");
    const auto* error = part<QWidget>(popover, "lastError")->findChild<QLabel*>();
    ASSERT_NE(explanation, nullptr);
    ASSERT_NE(error, nullptr);
    for (const QLabel* label : {explanation, error}) {
      // A label lays its text out in the text's own direction.
      const Qt::LayoutDirection script = label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
      // visualAlignment swaps left and right for right-to-left text, unless the alignment is
      // absolute. Comparing the resolved side covers both cases: an Arabic text may carry
      // AlignLeft and show at the right, while a Latin one needs AlignRight to end up there.
      const Qt::Alignment shown = QStyle::visualAlignment(script, label->alignment());
      EXPECT_EQ(bool(shown & Qt::AlignRight), language.isRTL())
          << language.rawValue() << ": " << label->text().toStdString();
    }
  }
}

// A view that turns from a right-to-left language to a left-to-right one while
// open lines its labels up as one made in that language does.
TEST_F(TarnCreditsViewsTest, TextsReturnToTheLeftWhenTheLanguageTurnsLeftToRight) {
  store->lastError = std::string("Device approval code expired.");
  // Collects the raw alignment flags of the labels in child order. Two results can be compared
  // only between views of the same kind built on the same store state, where the labels match one
  // to one.
  auto alignments = [](const QWidget& view) {
    std::vector<int> found;
    for (const QLabel* label : view.findChildren<QLabel*>()) found.push_back(int(label->alignment()));
    return found;
  };
  // How to build one kind of view and how to change its language. An empty language passed to
  // `make` stands for the current interface language.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QWidget>(std::optional<L>)> make;
    std::function<void(QWidget&, L)> switchTo;
  };
  const Case cases[] = {
      {"auth block",
       [&](std::optional<L> language) {
         // This block takes a definite language, so the current one is read once here, and later
         // changes have to go through setLanguage().
         return std::make_unique<TarnCreditsAuthBlock>(*store, Qt::cyan, language.value_or(L::current()), false);
       },
       [](QWidget& view, L language) { static_cast<TarnCreditsAuthBlock&>(view).setLanguage(language); }},
      {"budget editor",
       [&](std::optional<L> language) {
         return std::make_unique<TarnAppBudgetEditorBlock>(*store, language.value_or(L::current()));
       },
       [](QWidget& view, L language) { static_cast<TarnAppBudgetEditorBlock&>(view).setLanguage(language); }},
      {"popover following the interface language",
       [&](std::optional<L> language) {
         return std::make_unique<TarnCreditsWalletPopover>(*store, Qt::cyan, language);
       },
       [](QWidget& view, L language) {
         // The popover was made without a language, so it is switched through the interface
         // language. That change arrives later, through the event loop, so the layout direction is
         // awaited before the alignments are read.
         TarnLanguage::setCurrent(language);
         EXPECT_TRUE(QTest::qWaitFor([&] { return view.layoutDirection() == tarnQtLayoutDirection(language); }, 5000));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before make(std::nullopt), which takes the current language as its starting point.
    TarnLanguage::setCurrent(L::ar);
    auto switched = c.make(std::nullopt);
    settle();
    // Two references that never change language: what the switched view should look like before
    // and after.
    const auto leftToRight = c.make(L::en);
    const auto rightToLeft = c.make(L::ar);
    settle();
    ASSERT_EQ(alignments(*switched), alignments(*rightToLeft));
    // Guards against an empty test: if both languages gave the same alignments, the final
    // comparison would pass even if the switch did nothing.
    ASSERT_NE(alignments(*switched), alignments(*leftToRight)) << "some label is lined up on the right";
    c.switchTo(*switched, L::en);
    settle();
    EXPECT_EQ(alignments(*switched), alignments(*leftToRight));
  }
  // The interface language is shared by the whole process, so it is handed back for the tests that
  // follow.
  TarnLanguage::setFollowSystem();
}

TEST_F(TarnCreditsViewsTest, WithoutALanguageOfItsOwnThePillFollowsTheInterfaceLanguage) {
  TarnLanguage::setCurrent(L::en);
  TarnCreditsHeaderPill pill(*store, Qt::cyan, std::nullopt);
  // The control: it is given English explicitly and must ignore the change.
  TarnCreditsHeaderPill fixed(*store, Qt::cyan, L::en);
  settle();
  EXPECT_EQ(pill.text(), "Credits");
  TarnLanguage::setCurrent(L::tr);
  // The change reaches the pill through the event loop, so its text is polled for up to five
  // seconds instead of being read at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pill.text() == "Kredi"; }, 5000));
  EXPECT_EQ(pill.toolTip().toStdString(),
            TarnCreditsAccountManager::portalHost() + " ortak kredi cüzdanınızı bağlayın");
  // Checked only after the other pill has turned Turkish, which proves that the change was
  // delivered by then.
  EXPECT_EQ(fixed.text(), "Credits");
  TarnLanguage::setFollowSystem();
}

}  // namespace
}  // namespace tarnkit
