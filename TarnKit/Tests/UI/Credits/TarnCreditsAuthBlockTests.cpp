/*
 * Tests the credits sign-in block from its logic outward: first the visibility computed from the
 * account store and the block's own UI state, then the drawn widget on a local store, then a
 * connection code sent to a test gateway, and last a copy to the real clipboard. Store fields are
 * set directly to reach a sign-in stage, while clicks and typed keys drive the widget. After a
 * change the tests call settle() before they read the widgets, because the block catches up with
 * its state through the event loop.
 */
#include "TarnKit/UI/Credits/TarnCreditsAuthBlock.hpp"

#include "CreditsViewFixture.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"
#include "TestSupport/ClipboardTestLock.hpp"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tarnkit {
namespace {

using creditsviews::part;
using creditsviews::settle;
using creditsviews::shows;
using testsupport::TestHttpReply;
using V = TarnCreditsAuthVisibility;

// The two verification pages differ, so a test can tell which one was opened. Only the complete
// one carries the user code.
const TarnDeviceSignInStart device{.deviceCode = "dev",
                                   .userCode = "WXYZ-1234",
                                   .verificationURI = "https://portal.test/device",
                                   .verificationURIComplete = "https://portal.test/device?code=WXYZ-1234"};

class TarnCreditsAuthBlockTest : public creditsviews::LocalCreditsStoreTest {};

// Each row states the whole expected result; members it does not name keep their defaults. A
// signed-in account hides the controls until reconnecting is chosen. A pending device sign-in
// takes over from the browser one: its row also has a connect page, yet no browser page is
// offered. The connection-code row needs both disclosures open, so text typed earlier stays
// hidden, and saving stays off, while the other options are closed.
TEST_F(TarnCreditsAuthBlockTest, VisibilityFollowsTheStoreAndTheDisclosures) {
  struct Case {
    const char* name;
    bool signedIn;
    bool signingIn;
    std::optional<std::string> connectURL;
    std::optional<TarnDeviceSignInStart> device;
    bool reconnect;
    bool other;
    bool manual;
    std::string typed;
    V expected;
  };
  const std::string connect = "https://portal.test/connect?state=1";
  const Case cases[] = {
      {"signed out, idle", false, false, {}, {}, false, false, false, "", {.controls = true, .browserEnabled = true}},
      {"signed in, folded", true, false, {}, {}, false, false, false, "", {.switchAccountRow = true}},
      {"signed in, switching",
       true,
       false,
       {},
       {},
       true,
       false,
       false,
       "",
       {.switchAccountRow = true, .controls = true, .browserEnabled = true}},
      {"browser sign-in before its page is ready",
       false,
       true,
       {},
       {},
       false,
       false,
       false,
       "",
       {.controls = true, .browserSpinner = true, .progressRow = true}},
      {"browser sign-in with its page",
       false,
       true,
       connect,
       {},
       false,
       false,
       false,
       "",
       {.controls = true, .browserSpinner = true, .progressRow = true, .openBrowserURL = connect}},
      {"a connect page that is no web page",
       false,
       true,
       "file:///etc/passwd",
       {},
       false,
       false,
       false,
       "",
       {.controls = true, .browserSpinner = true, .progressRow = true}},
      {"device sign-in waiting",
       false,
       true,
       connect,
       device,
       false,
       false,
       false,
       "",
       {.controls = true,
        .progressRow = true,
        .waitingForDevice = true,
        .deviceCodeRow = true,
        .deviceOpenURL = device.verificationURIComplete}},
      {"device code without a running sign-in",
       false,
       false,
       {},
       device,
       false,
       false,
       false,
       "",
       {.controls = true,
        .browserEnabled = true,
        .waitingForDevice = true,
        .deviceCodeRow = true,
        .deviceOpenURL = device.verificationURIComplete}},
      {"other options open while signing in",
       false,
       true,
       {},
       {},
       false,
       true,
       false,
       "",
       {.controls = true, .browserSpinner = true, .progressRow = true, .otherOptions = true}},
      {"connection code, blank",
       false,
       false,
       {},
       {},
       false,
       true,
       true,
       "   \n",
       {.controls = true,
        .browserEnabled = true,
        .otherOptions = true,
        .deviceButtonEnabled = true,
        .connectionCodeActive = true,
        .manualRow = true}},
      {"connection code typed",
       false,
       false,
       {},
       {},
       false,
       true,
       true,
       " trn_abc ",
       {.controls = true,
        .browserEnabled = true,
        .otherOptions = true,
        .deviceButtonEnabled = true,
        .connectionCodeActive = true,
        .manualRow = true,
        .saveEnabled = true}},
      {"connection code kept while the options are closed",
       false,
       false,
       {},
       {},
       false,
       false,
       true,
       "trn_abc",
       {.controls = true, .browserEnabled = true}},
  };
  // The rows share one store but get a fresh UI state. All four store fields must therefore be
  // assigned for every row, or a value such as a pending device would carry over into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->isSignedIn = c.signedIn;
    store->isSigningIn = c.signingIn;
    store->pendingConnectURL = c.connectURL;
    store->pendingDeviceSignIn = c.device;
    auto state = TarnCreditsAuthUIState::create();
    state->showReconnectOptions = c.reconnect;
    state->showOtherOptions = c.other;
    state->showManualToken = c.manual;
    state->manualTokenInput = c.typed;
    EXPECT_EQ(state->visibility(*store), c.expected);
  }
}

// The complete address is tried first, then the plain one, and only http or https pages pass. "not
// a url" therefore falls back to the plain http page, while a javascript address paired with a
// file address gives no page at all.
TEST_F(TarnCreditsAuthBlockTest, VerificationPagesOpenOnlyAsWebPages) {
  struct Case {
    const char* complete;
    const char* plain;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://portal.test/d?c=1", "https://portal.test/d", "https://portal.test/d?c=1"},
      {"", "https://portal.test/d", "https://portal.test/d"},
      {"not a url", "http://portal.test/d", "http://portal.test/d"},
      {"javascript:alert(1)", "file:///etc/passwd", std::nullopt},
      {"smb://host/share", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tarnDeviceVerificationURL(c.complete, c.plain), c.expected) << c.complete;

  // The block shows no "Open" for such a page and opens nothing.
  store->pendingDeviceSignIn = TarnDeviceSignInStart{.deviceCode = "d",
                                                     .userCode = "AB",
                                                     .verificationURI = "file:///etc/passwd",
                                                     .verificationURIComplete = "javascript:alert(1)"};
  // The sign-in is already pending when the block is built, so this also covers drawing from
  // existing store state and not just reacting to a change.
  TarnCreditsAuthBlock block(*store, Qt::cyan, TarnLanguage::en, true);
  settle();
  EXPECT_TRUE(shows(block, "deviceCode"));
  EXPECT_FALSE(shows(block, "openVerification"));
  // Calling the store directly goes around the missing button, so this checks that the store
  // itself refuses a file address.
  store->openWebPage("file:///etc/passwd");
  EXPECT_TRUE(opened.empty());
}

TEST_F(TarnCreditsAuthBlockTest, TheBlockDrawsTheDeviceSignIn) {
  store->isSigningIn = true;
  store->pendingDeviceSignIn = device;
  TarnCreditsAuthBlock block(*store, QColor(0x38, 0xE8, 0xFF), TarnLanguage::tr, false);
  std::vector<std::string> copied;
  bool clipboardWorks = false;
  // This writer takes the place of the system clipboard. Its return value tells the block whether
  // the copy worked, and clipboardWorks is captured by reference so that the outcome can change
  // between the two clicks.
  block.setPasteboardWriter([&](const std::string& text) {
    if (clipboardWorks) copied.push_back(text);
    return clipboardWorks;
  });
  block.resize(400, 300);
  block.show();
  settle();
  EXPECT_FALSE(shows(block, "switchAccount"));
  EXPECT_EQ(part<QLabel>(block, "userCode")->text(), "WXYZ-1234");
  EXPECT_EQ(part<TarnCreditsButton>(block, "copyCode")->text(), "Kopyala");
  EXPECT_FALSE(part<TarnCreditsButton>(block, "signInBrowser")->isBusy());  // its symbol while a device code waits
  // A sign-in is running, so a second one cannot be started from the browser button.
  EXPECT_FALSE(part<QWidget>(block, "signInBrowser")->isEnabled());
  EXPECT_FALSE(shows(block, "openBrowser"));

  // A clipboard that cannot be written does not claim the code was copied.
  QTest::mouseClick(part<QWidget>(block, "copyCode"), Qt::LeftButton);
  settle();
  EXPECT_EQ(part<TarnCreditsButton>(block, "copyCode")->text(), "Kopyala");
  clipboardWorks = true;
  QTest::mouseClick(part<QWidget>(block, "copyCode"), Qt::LeftButton);
  settle();
  EXPECT_EQ(copied, std::vector<std::string>{"WXYZ-1234"});
  EXPECT_EQ(part<TarnCreditsButton>(block, "copyCode")->text(), "Kopyalandı");

  QTest::mouseClick(part<QWidget>(block, "openVerification"), Qt::LeftButton);
  // Comparing the whole list also proves that nothing was opened before this click.
  EXPECT_EQ(opened, std::vector<std::string>{device.verificationURIComplete});
  // Cancelling must end the running sign-in and drop the pending device code too. If the code
  // stayed, its row would remain visible, since a device code is shown even without a running
  // sign-in.
  QTest::mouseClick(part<QWidget>(block, "cancelSignIn"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(*store->isSigningIn);
  EXPECT_FALSE(shows(block, "deviceCode"));
  EXPECT_FALSE(shows(block, "signInProgress"));
}

// The compact flag is kept and reported, but it must not change the size hint of a signed-out,
// idle block.
TEST_F(TarnCreditsAuthBlockTest, CompactLaysOutTheSame) {
  TarnCreditsAuthBlock compact(*store, Qt::cyan, TarnLanguage::en, true);
  TarnCreditsAuthBlock wide(*store, Qt::cyan, TarnLanguage::en, false);
  EXPECT_EQ(compact.sizeHint(), wide.sizeHint());
  EXPECT_TRUE(compact.isCompact());
}

// Where the row leaves the connection-code placeholder too little room on one
// line, it wraps and the empty field grows to show it whole; typing brings the
// field back to one line.
TEST_F(TarnCreditsAuthBlockTest, TheConnectionCodePlaceholderIsNeverCut) {
  for (const TarnLanguage language : {TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de, TarnLanguage::ar}) {
    for (const int width : {324, 410, 620}) {
      TarnCreditsAuthBlock block(*store, Qt::cyan, language, width == 324);
      // Both disclosures have to be open for the field to show. Settling before the resize lets
      // heightForWidth count the newly shown rows.
      block.state()->showOtherOptions = true;
      block.state()->showManualToken = true;
      settle();
      block.resize(width, block.heightForWidth(width));
      block.show();
      settle();
      auto* field = part<QLineEdit>(block, "connectionCodeField");
      ASSERT_NE(field, nullptr);
      const std::string where = std::string(language.rawValue()) + " at " + std::to_string(width);
      const QMargins margins = field->textMargins();
      // The room for text is the field's width less its text margins and 4 more pixels: a field of
      // 300 with margins of 8 on each side leaves 280.
      const int room = field->width() - margins.left() - margins.right() - 4;
      // The rectangle is far taller than any wrapped placeholder, so only the width limits the
      // layout. The width is checked as well as the height because a single word wider than the
      // room cannot be wrapped and would stick out.
      const QRect needed = QFontMetrics(field->font())
                               .boundingRect(QRect(0, 0, room, 10'000), Qt::TextWordWrap, field->placeholderText());
      EXPECT_LE(needed.width(), room) << where;
      EXPECT_LE(needed.height(), field->height() - margins.top() - margins.bottom()) << where;

      QTest::keyClicks(field, "trn_x");
      settle();
      // Typing removes the placeholder and changes the height the block asks for. No layout
      // surrounds the block here, so the test has to apply the new height itself before it
      // compares the field with its one-line size hint.
      block.resize(width, block.heightForWidth(width));
      settle();
      EXPECT_EQ(field->height(), field->sizeHint().height()) << where;
    }
  }
}

class TarnCreditsAuthBlockNetwork : public creditsviews::CreditsStoreTest {};

// Runs one entry through refusal and then acceptance. The code is typed once and saved twice, and
// only the gateway's answer changes in between, so the second save depends on the first having
// kept the text.
TEST_F(TarnCreditsAuthBlockNetwork, AConnectionCodeSignsInOrStaysForCorrection) {
  TarnCreditsAuthBlock block(*store, Qt::cyan, TarnLanguage::en, false);
  block.resize(420, 300);
  block.show();
  settle();
  // The connection-code button sits among the other options, so these must be opened and settled
  // before it can be clicked.
  QTest::mouseClick(part<QWidget>(block, "otherSignInOptions"), Qt::LeftButton);
  settle();
  QTest::mouseClick(part<QWidget>(block, "connectionCode"), Qt::LeftButton);
  settle();
  auto* field = part<QLineEdit>(block, "connectionCodeField");
  ASSERT_TRUE(shows(block, "connectionCodeRow"));
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->placeholderText().toStdString(),
            "Paste " + TarnCreditsAccountManager::portalHost() + " connection code (trn_…)…");
  EXPECT_FALSE(part<QWidget>(block, "saveConnectionCode")->isEnabled());
  field->setFocus();
  // Blanks alone do not enable saving. They also stay in the field, so the full entry becomes "
  // trn_wrong", and the token saved at the end shows that the blanks were trimmed.
  QTest::keyClicks(field, "  ");
  settle();
  EXPECT_FALSE(part<QWidget>(block, "saveConnectionCode")->isEnabled());

  // The gateway refuses the code: the entry stays open with what was typed.
  gateway.on("GET", "/v1/me", TestHttpReply::json(R"({"error":"unknown token"})", 401));
  QTest::keyClicks(field, "trn_wrong");
  settle();
  QTest::mouseClick(part<QWidget>(block, "saveConnectionCode"), Qt::LeftButton);
  // The request finishes through the event loop, which qWaitFor keeps running for up to 5000 ms.
  // Checking right after the click would be too early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store->lastError->has_value(); }, 5000));
  settle();
  EXPECT_TRUE(shows(block, "connectionCodeRow"));
  EXPECT_EQ(*block.state()->manualTokenInput, "  trn_wrong");
  // A refused code must not reach the saved token.
  EXPECT_FALSE(manager->savedToken().has_value());

  // Accepted: signed in, the field emptied, the block folded to "Switch Account".
  gateway.on("GET", "/v1/me", TestHttpReply::json(creditsviews::profileJSON));
  QTest::mouseClick(part<QWidget>(block, "saveConnectionCode"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return *store->isSignedIn; }, 5000));
  // The emptied field gets a wait of its own, so the test does not rely on it changing at the same
  // moment as the signed-in flag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return block.state()->manualTokenInput->empty(); }, 5000));
  settle();
  EXPECT_EQ(manager->savedToken(), "trn_wrong");
  EXPECT_TRUE(shows(block, "switchAccount"));
  EXPECT_FALSE(shows(block, "signInBrowser"));
  EXPECT_FALSE(*block.state()->showOtherOptions);
  EXPECT_FALSE(*block.state()->showManualToken);
}

}  // namespace
}  // namespace tarnkit

namespace tarnkit {
namespace {

// The system clipboard of the desktop session's X display.
TEST(TarnCreditsAuthBlockDesktop, CopyPutsTheDeviceCodeOnTheClipboard) {
  // The clipboard is shared by the whole desktop session, so the lock is taken first. Locals are
  // destroyed in reverse order, which releases it last, after the block and store are gone. The
  // isolated home and temporary folder keep the account data apart from the user's own.
  testsupport::ClipboardTestLock lock;
  testsupport::IsolatedHome home;
  testsupport::TempDir folder;
  auto store =
      TarnCreditsAccountStore::create({.manager = std::make_shared<TarnCreditsAccountManager>(
                                           TarnCreditsAccountManagerOptions{.accountDirectory = folder.path()})});
  store->pendingDeviceSignIn = device;
  TarnCreditsAuthBlock block(*store, Qt::cyan, TarnLanguage::en, true);
  // No pasteboard writer is set here, so the click takes the block's default route to the
  // clipboard.
  block.show();
  settle();
  QTest::mouseClick(part<QWidget>(block, "copyCode"), Qt::LeftButton);
  settle();
  EXPECT_EQ(platform::Pasteboard::readData("UTF8_STRING", 1024), device.userCode);
  EXPECT_EQ(part<TarnCreditsButton>(block, "copyCode")->text(), "Copied");
}

}  // namespace
}  // namespace tarnkit
