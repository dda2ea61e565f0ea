/*
 * Drives the real feedback widget with simulated clicks and keys, finds its parts by object name,
 * and compares what is shown with sheet.state(). A click on the send button marks the state as
 * submitting at once, and the result arrives later through the event loop, so tests must wait
 * before looking at the outcome. A local HTTP server plays the service where a request is
 * expected, and a replaceable file chooser stands in for the dialog. Tests that need a particular
 * page, such as the receipt, put it there with setState.
 */
#include "TarnKit/Design/TarnFeedbackSheet.hpp"

#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <atomic>

using namespace tarnkit;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TestHttpServer;

namespace {

// English is the interface language; each test picks the form's own.
class TarnFeedbackSheetTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv language{"LANGUAGE", "en"};
  ScopedEnv lcAll{"LC_ALL", "en_US.UTF-8"};
  ScopedEnv site{"TARNHOUSE_FEEDBACK_BASE_URL", std::nullopt};
  TempDir dir;

  // Without an onClose the function is empty, which the form takes as having no close action, so
  // it builds no Close or Done button.
  static TarnFeedbackSheetOptions options(TarnLanguage language = TarnLanguage::en,
                                          std::function<void()> onClose = {}) {
    return {.appName = "ZivuZove", .version = {"2.3.1", "41"}, .language = language, .onClose = std::move(onClose)};
  }

  // Searches the whole widget tree and returns null when no child has both that name and that
  // type. Some tests rely on the null to show that a part was not built.
  template <class T>
  static T* child(const QWidget& sheet, const char* name) {
    return sheet.findChild<T*>(QString::fromLatin1(name));
  }
  // isVisibleTo asks whether the label would appear if the sheet were shown, so most tests need
  // not show a window. A missing label and a hidden one both give an empty string.
  static QString shown(const QWidget& sheet, const char* name) {
    auto* label = child<QLabel>(sheet, name);
    return label && label->isVisibleTo(&sheet) ? label->text() : QString();
  }
  // A child that does not exist counts as not visible, so a false result does not tell hidden from
  // absent.
  static bool visible(const QWidget& sheet, const char* name) {
    auto* widget = child<QWidget>(sheet, name);
    return widget && widget->isVisibleTo(&sheet);
  }
  // Runs the event loop until the send ends, for at most ten seconds. The assertion returns from
  // this helper alone; after a timeout the calling test carries on.
  static void waitForSend(const TarnFeedbackSheet& sheet) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.state().isSubmitting; }, 10000));
  }

  // A real PNG, so that a thumbnail can be decoded from it. The save is checked with EXPECT
  // because ASSERT macros cannot be used in a function that returns a value.
  std::string screenshotFile() {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 60));
    const auto path = dir / "shot.png";
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path.string();
  }
};

TEST_F(TarnFeedbackSheetTest, ANewFormStartsEmptyOnFeatures) {
  TarnFeedbackSheet sheet(options());
  EXPECT_EQ(sheet.state().kind, TarnFeedbackKind::feature);
  for (const char* name : {"feedbackEmail", "feedbackName", "feedbackSubject"}) {
    EXPECT_TRUE(child<QLineEdit>(sheet, name)->text().isEmpty()) << name;
  }
  EXPECT_FALSE(visible(sheet, "feedbackStatusHint"));
  EXPECT_FALSE(visible(sheet, "feedbackErrorRow"));
  EXPECT_FALSE(visible(sheet, "feedbackReceipt"));
  auto* send = child<QAbstractButton>(sheet, "feedbackSend");
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(send->text(), "Send Feedback");

  // A click on a topic chip has to reach the state immediately, with no event loop in between.
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackKind-bug"), Qt::LeftButton);
  EXPECT_EQ(sheet.state().kind, TarnFeedbackKind::bug);
}

// The topic titles are drawn white on the dark glass, selected or not: read
// back from the rendered form, each title holds white ink.
TEST_F(TarnFeedbackSheetTest, TopicTitlesAreDrawnWhite) {
  TarnFeedbackSheet sheet(options());
  sheet.resize(560, 760);
  // Showing the sheet and handling pending events lets the layout place the chips before the
  // picture is taken.
  sheet.show();
  QApplication::processEvents();
  const QImage image = sheet.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto chips = sheet.findChildren<QAbstractButton*>(QRegularExpression("^feedbackKind-"));
  ASSERT_EQ(chips.size(), 4);
  for (QAbstractButton* chip : chips) {
    const std::string name = chip->objectName().toStdString();
    // The visible title is a child label of the chip, recognised by having the same text as the
    // button.
    QLabel* title = nullptr;
    for (QLabel* label : chip->findChildren<QLabel*>())
      if (label->text() == chip->text()) title = label;
    ASSERT_NE(title, nullptr) << name;
    // The picture covers the whole sheet, so the label's area is mapped into the sheet's
    // coordinates first.
    const QRect area(title->mapTo(&sheet, QPoint(0, 0)), title->size());
    int white = 0;
    // QRect::bottom() is the last row inside the area, hence <=. With top 10 and height 20 it is
    // 29.
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // The weakest channel decides: (255, 230, 210) counts as white, (255, 255, 120) does not.
        if (std::min({pixel.red(), pixel.green(), pixel.blue()}) >= 200) ++white;
      }
    }
    EXPECT_GE(white, 20) << name << ": no white ink in the title";
  }
}

// The whole walk: a refused send, a server refusal, then a receipt, with the
// server receiving the form and the screenshot.
TEST_F(TarnFeedbackSheetTest, ComposeErrorThenReceiptAgainstTheServer) {
  TestHttpServer server;
  // Atomic because the handler may run on a thread of the server's own.
  std::atomic<int> posts = 0;
  server.on("POST", "/api/v1/feedback", [&](const TestHttpRequest&) {
    // The first request to arrive is refused with 429, later ones get a receipt. The empty form
    // sent at the start does not count, as it never reaches the server.
    if (++posts == 1) return TestHttpReply::json(R"({"message":"Slow down a little."})", 429);
    return TestHttpReply::json(R"({"reference_code":"FB-2041","attachments_count":1,"message":"Got it, thanks."})");
  });
  auto opts = options();
  opts.baseURL = server.url("/");
  TarnFeedbackSheet sheet(opts);
  const std::string png = screenshotFile();
  // Takes the place of the file dialog, which would otherwise block the test waiting for a user.
  sheet.setFileChooser([&](QWidget*) { return std::vector<std::filesystem::path>{png}; });
  auto* send = child<QAbstractButton>(sheet, "feedbackSend");

  // Empty form: the send starts, the service refuses it, nothing is lost.
  QTest::mouseClick(send, Qt::LeftButton);
  // Checked before the event loop runs again, so the button must be disabled within the click
  // itself; that also rules out a second send while one is under way.
  EXPECT_FALSE(send->isEnabled());
  EXPECT_EQ(send->text().trimmed(), "Sending…");
  waitForSend(sheet);
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(shown(sheet, "feedbackError"), "Please enter a valid email address.");
  // No request was made, so the address is checked before anything goes over the network.
  EXPECT_EQ(server.requests().size(), 0u);

  QTest::keyClicks(child<QLineEdit>(sheet, "feedbackEmail"), "ada@example.org");
  QTest::keyClicks(child<QLineEdit>(sheet, "feedbackName"), "Ada");
  QTest::keyClicks(child<QLineEdit>(sheet, "feedbackSubject"), "Export stalls");
  child<QPlainTextEdit>(sheet, "feedbackDetails")->setPlainText("Exporting a large workflow never finishes.");
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackKind-bug"), Qt::LeftButton);
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackChoose"), Qt::LeftButton);
  ASSERT_EQ(sheet.state().screenshots.size(), 1u);
  EXPECT_NE(sheet.findChild<QLabel*>("feedbackThumbnail"), nullptr);

  QTest::mouseClick(send, Qt::LeftButton);
  waitForSend(sheet);
  // The text shown is the message field of the server's 429 reply, unchanged. The email and the
  // attachment stay, so the next click can resend without any typing.
  EXPECT_EQ(shown(sheet, "feedbackError"), "Slow down a little.");
  EXPECT_EQ(child<QLineEdit>(sheet, "feedbackEmail")->text(), "ada@example.org");
  EXPECT_EQ(sheet.state().screenshots.size(), 1u);

  QTest::mouseClick(send, Qt::LeftButton);
  waitForSend(sheet);
  EXPECT_FALSE(visible(sheet, "feedbackErrorRow"));
  ASSERT_TRUE(visible(sheet, "feedbackReceipt"));
  EXPECT_EQ(shown(sheet, "feedbackReference"), "Reference: FB-2041");
  // The number after the symbol is attachments_count from the reply.
  EXPECT_EQ(shown(sheet, "feedbackAttachments"), QString::fromUtf8("\xF0\x9F\x93\xB7 1"));
  EXPECT_EQ(shown(sheet, "feedbackReceiptMessage"), "Got it, thanks.");
  EXPECT_EQ(child<QAbstractButton>(sheet, "feedbackDone"), nullptr);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Index 1 is the accepted request; index 0 is the one refused with 429. In a multipart body a
  // blank line separates each part's headers from its value, which is why the searches contain two
  // line breaks in a row.
  const std::string& body = requests[1].raw;  // the bytes as sent
  EXPECT_NE(body.find("name=\"email\"\r\n\r\nada@example.org\r\n"), std::string::npos);
  EXPECT_NE(body.find("name=\"type\"\r\n\r\nbug\r\n"), std::string::npos);
  EXPECT_NE(body.find("name=\"subject\"\r\n\r\nExport stalls\r\n"), std::string::npos);
  // Looks for the file's complete bytes, so a binary picture that was cut short or re-encoded on
  // the way would fail here.
  EXPECT_NE(body.find("name=\"screenshots[]\"; filename=\"shot.png\"\r\nContent-Type: image/png\r\n\r\n" +
                      testsupport::readText(png) + "\r\n"),
            std::string::npos);
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test. A
  // missing header gives an empty string and fails.
  EXPECT_EQ(requests[1].header("Content-Type").value_or("").rfind("multipart/form-data; boundary=", 0), 0u);

  // Another note: who and what kind stay, the note itself goes.
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackSendAnother"), Qt::LeftButton);
  EXPECT_FALSE(visible(sheet, "feedbackReceipt"));
  EXPECT_EQ(child<QLineEdit>(sheet, "feedbackEmail")->text(), "ada@example.org");
  EXPECT_EQ(child<QLineEdit>(sheet, "feedbackName")->text(), "Ada");
  EXPECT_TRUE(child<QLineEdit>(sheet, "feedbackSubject")->text().isEmpty());
  EXPECT_TRUE(child<QPlainTextEdit>(sheet, "feedbackDetails")->toPlainText().isEmpty());
  // Hiding the tiles is not enough: they must have left the widget tree by the time the click
  // returns.
  EXPECT_EQ(sheet.findChild<QWidget*>("feedbackTile"), nullptr);
  EXPECT_EQ(sheet.state().kind, TarnFeedbackKind::bug);
}

TEST_F(TarnFeedbackSheetTest, TurkishFormShowsTurkishTextsAndInterfaceLanguageErrors) {
  TarnFeedbackSheet sheet(options(TarnLanguage::tr));
  auto* send = child<QAbstractButton>(sheet, "feedbackSend");
  EXPECT_EQ(send->text(), "Geri Bildirimi Gönder");
  EXPECT_EQ(child<QLineEdit>(sheet, "feedbackSubject")->placeholderText(), "Konuyu tek cümlede özetleyin…");
  // The empty form is refused before any request, so this test needs no server.
  QTest::mouseClick(send, Qt::LeftButton);
  EXPECT_EQ(send->text().trimmed(), "Gönderiliyor…");
  waitForSend(sheet);
  EXPECT_EQ(shown(sheet, "feedbackError"), "Please enter a valid email address.");
}

TEST_F(TarnFeedbackSheetTest, RightToLeftLanguagesMirrorTheWholeForm) {
  // English is the left-to-right counterpart, showing that mirroring is not applied to every
  // language.
  for (TarnLanguage language : {TarnLanguage::ar, TarnLanguage::fa, TarnLanguage::he, TarnLanguage::en}) {
    TarnFeedbackSheet sheet(options(language));
    const Qt::LayoutDirection expected = language.isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
    EXPECT_EQ(sheet.layoutDirection(), expected) << language.rawValue();
    EXPECT_EQ(child<QAbstractButton>(sheet, "feedbackSend")->layoutDirection(), expected) << language.rawValue();
  }
}

TEST_F(TarnFeedbackSheetTest, CloseButtonsExistOnlyWithACloseAction) {
  TarnFeedbackSheet bare(options());
  TarnFeedbackSheetState done;
  // A receipt made by hand opens the receipt page without a send. Its count of 0 must keep the
  // attachments line hidden.
  done.receipt = TarnFeedbackReceipt{"R-0", 0, "Thanks."};
  bare.setState(done);
  EXPECT_EQ(child<QAbstractButton>(bare, "feedbackClose"), nullptr);
  EXPECT_EQ(child<QAbstractButton>(bare, "feedbackDone"), nullptr);
  EXPECT_FALSE(visible(bare, "feedbackAttachments"));

  int closes = 0;
  // The callback merely counts, so the sheet stays open and one instance can test Close, Done and
  // Escape in turn.
  TarnFeedbackSheet sheet(options(TarnLanguage::en, [&] { ++closes; }));
  sheet.setState(done);
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackClose"), Qt::LeftButton);
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackDone"), Qt::LeftButton);
  EXPECT_EQ(closes, 2);
  sheet.show();
  QApplication::setActiveWindow(&sheet);
  // Activation is granted by the window system and may come late. Qt matches shortcuts only in the
  // active window, so the key press has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, 2000));
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(closes, 3);
}

TEST_F(TarnFeedbackSheetTest, TilesShowPicturesOnlyForImagesWorthDecoding) {
  TarnFeedbackSheet sheet(options());
  const std::string png = screenshotFile();
  // The missing path is skipped, which leaves one attachment from the chooser.
  sheet.setFileChooser([&](QWidget*) { return std::vector<std::filesystem::path>{png, dir / "missing.png"}; });
  QTest::mouseClick(child<QAbstractButton>(sheet, "feedbackChoose"), Qt::LeftButton);
  TarnFeedbackSheetState state = sheet.state();
  // Edits a copy; the sheet changes only when it is handed back through setState. The bytes are
  // not a picture, so this attachment gets a tile but no thumbnail: two tiles, one thumbnail.
  state.screenshots.push_back(
      {.id = platform::UUID(), .filename = "x.png", .mimeType = "image/png", .data = "not png"});
  sheet.setState(state);
  EXPECT_EQ(sheet.findChildren<QWidget*>("feedbackTile").size(), 2);
  EXPECT_EQ(sheet.findChildren<QLabel*>("feedbackThumbnail").size(), 1);

  // The first remove button belongs to the first attachment, so shot.png goes and x.png is left.
  QTest::mouseClick(sheet.findChildren<QAbstractButton*>("feedbackRemove").front(), Qt::LeftButton);
  ASSERT_EQ(sheet.state().screenshots.size(), 1u);
  EXPECT_EQ(sheet.state().screenshots[0].filename, "x.png");
}

}  // namespace
