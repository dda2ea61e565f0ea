/*
 * Exercises the feedback form's state object without opening a window. Attachments reach it
 * through a paste callback or a list of chosen paths, and the tests read the outcome back from the
 * screenshots, errorMessage and statusHint fields. Sending is a pair of calls: beginSubmit hands
 * out a copy of the form and marks it busy, then finishSubmit takes a refusal text or a receipt,
 * after which sendAnother prepares the next note. Error texts follow the environment set up by the
 * fixture, while the form's language is passed in as an argument.
 */
#include "TarnKit/Design/TarnFeedbackSheetState.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace tarnkit;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Taken from the service, so the boundary cases at cap and cap + 1 move with it. The expected text
// below spells out 5 MB and has to be changed by hand if the limit changes.
constexpr std::size_t cap = TarnFeedbackService::maxScreenshotBytes;
const std::string tooMany = "You can attach up to 5 screenshots.";
const std::string tooLarge = "Each screenshot must be smaller than 5 MB.";

// English is the interface language; the form's own language varies by test.
class TarnFeedbackSheetStateTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv language{"LANGUAGE", "en"};
  ScopedEnv lcAll{"LC_ALL", "en_US.UTF-8"};
  TempDir dir;

  // The content is a run of 'x', not a picture, so tests that attach such a file show that size
  // and extension decide, not decoding.
  std::filesystem::path file(const std::string& name, std::size_t bytes) {
    const auto path = dir / name;
    testsupport::writeText(path, std::string(bytes, 'x'));
    return path;
  }
  // A fresh id on each call matters because removal goes by id; the filename is the same for every
  // shot.
  static TarnFeedbackScreenshot shot(std::size_t bytes) {
    return {.id = platform::UUID(), .filename = "s.png", .mimeType = "image/png", .data = std::string(bytes, 'p')};
  }
  // Fills the list directly and so bypasses the limit check: a state with five attachments starts
  // out full but with no error message.
  static TarnFeedbackSheetState withAttachments(int count) {
    TarnFeedbackSheetState state;
    for (int i = 0; i < count; ++i) state.screenshots.push_back(shot(10));
    return state;
  }
};

TEST_F(TarnFeedbackSheetStateTest, PasteRespectsTheListLimitBeforeReadingTheClipboard) {
  TarnFeedbackSheetState full = withAttachments(5);
  bool read = false;
  // With the list full the reader must not run at all, and the flag it would set proves that.
  full.pasteFromClipboard(TarnLanguage::en, [&] {
    read = true;
    return std::optional(shot(10));
  });
  EXPECT_FALSE(read);
  EXPECT_EQ(full.errorMessage, tooMany);
  EXPECT_EQ(full.screenshots.size(), 5u);

  // Four plus one is exactly the limit, so this paste succeeds, and success also clears the error
  // left from before.
  TarnFeedbackSheetState four = withAttachments(4);
  four.errorMessage = "earlier";
  four.pasteFromClipboard(TarnLanguage::en, [] { return std::optional(shot(10)); });
  EXPECT_EQ(four.screenshots.size(), 5u);
  EXPECT_EQ(four.statusHint, "Screenshot pasted from clipboard.");
  EXPECT_EQ(four.errorMessage, std::nullopt);
}

TEST_F(TarnFeedbackSheetStateTest, PasteOutcomes) {
  // An empty error or hint means the field must be unset after the paste. Each case sets exactly
  // one of the two.
  struct Case {
    const char* what;
    TarnFeedbackSheetState::PasteboardReader reader;
    std::size_t attached;
    std::optional<std::string> error;
    std::optional<std::string> hint;
  };
  const Case cases[] = {
      {"no image", [] { return std::optional<TarnFeedbackScreenshot>(); }, 0, std::nullopt,
       "No image found on the clipboard right now. Take a screenshot first, then click Paste."},
      {"exactly the cap", [] { return std::optional(shot(cap)); }, 1, std::nullopt,
       "Screenshot pasted from clipboard."},
      {"one byte over", [] { return std::optional(shot(cap + 1)); }, 0, tooLarge, std::nullopt},
      {"too large to read",
       []() -> std::optional<TarnFeedbackScreenshot> {
         // The reader's exception must be caught inside pasteFromClipboard. The 20 in the expected
         // text comes from the exception, not from the service's own limit.
         throw TarnFeedbackError(TarnFeedbackError::ScreenshotTooLarge{20});
       },
       0, "Each screenshot must be smaller than 20 MB.", std::nullopt},
  };
  for (const Case& c : cases) {
    TarnFeedbackSheetState state;
    state.pasteFromClipboard(TarnLanguage::en, c.reader);
    EXPECT_EQ(state.screenshots.size(), c.attached) << c.what;
    EXPECT_EQ(state.errorMessage, c.error) << c.what;
    EXPECT_EQ(state.statusHint, c.hint) << c.what;
  }
}

TEST_F(TarnFeedbackSheetStateTest, HintsFollowTheFormAndErrorsTheInterfaceLanguage) {
  TarnFeedbackSheetState state;
  state.pasteFromClipboard(TarnLanguage::tr, [] { return std::optional<TarnFeedbackScreenshot>(); });
  EXPECT_EQ(state.statusHint,
            "Panoda görsel bulunamadı. Önce ekran görüntüsü alıp ardından Panodan Yapıştır'a tıklayın.");
  // The form language is still Turkish here, yet the expected error is English, because errors
  // follow the environment.
  state.pasteFromClipboard(TarnLanguage::tr, [] { return std::optional(shot(cap + 1)); });
  EXPECT_EQ(state.errorMessage, tooLarge);
}

TEST_F(TarnFeedbackSheetStateTest, ChosenFilesStopAtTheLimitWithoutReadingTheRest) {
  TarnFeedbackSheetState state = withAttachments(3);
  const auto a = file("a.png", 10), b = file("b.png", 20);
  const auto c = file("c.png", 30), d = file("d.png", 40);
  // Three are attached, so two places remain: a.png lands at index 3 and the 20-byte b.png at
  // index 4. The differing sizes tell the files apart.
  state.addChosenFiles({a, b, c, d});
  ASSERT_EQ(state.screenshots.size(), 5u);
  EXPECT_EQ(state.screenshots[3].filename, "a.png");
  EXPECT_EQ(state.screenshots[4].data.size(), 20u);
  EXPECT_EQ(state.errorMessage, tooMany);
}

TEST_F(TarnFeedbackSheetStateTest, AnOversizedFileIsRefusedAndTheOthersAttached) {
  TarnFeedbackSheetState state;
  // The oversized file sits in the middle to show that the loop carries on after a refusal. A file
  // of exactly the cap is accepted, and attaching it must not wipe the error raised just before.
  state.addChosenFiles({file("first.png", 100), file("big.png", cap + 1), file("edge.gif", cap)});
  ASSERT_EQ(state.screenshots.size(), 2u);
  EXPECT_EQ(state.screenshots[0].filename, "first.png");
  EXPECT_EQ(state.screenshots[1].data.size(), cap);
  EXPECT_EQ(state.errorMessage, tooLarge);
}

TEST_F(TarnFeedbackSheetStateTest, AHugeFileIsMeasuredNotRead) {
  // A sparse file of 64 GiB: reading it would stall the window for minutes.
  const auto huge = dir / "huge.png";
  { std::ofstream(huge).flush(); }
  // 64 * 2^30 bytes; the ull suffix is needed because the result does not fit in a 32-bit int.
  std::filesystem::resize_file(huge, 64ull << 30);
  TarnFeedbackSheetState state;
  const auto start = std::chrono::steady_clock::now();
  state.addChosenFiles({huge, file("ok.png", 5)});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(state.errorMessage, tooLarge);
  ASSERT_EQ(state.screenshots.size(), 1u);
  EXPECT_EQ(state.screenshots[0].filename, "ok.png");
}

TEST_F(TarnFeedbackSheetStateTest, UnreadableEmptyAndSpecialFilesAreSkippedSilently) {
  const auto fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TarnFeedbackSheetState state;
  // Opening a pipe that has no writer blocks, so code that opened it before checking the file type
  // would hang this test, not just fail it. The list also holds a missing path, an empty file and
  // a directory; good.jpg comes last to show that none of them ends the loop.
  state.addChosenFiles({dir / "missing.png", file("empty.png", 0), fifo, dir.path(), file("good.jpg", 3)});
  ASSERT_EQ(state.screenshots.size(), 1u);
  EXPECT_EQ(state.screenshots[0].mimeType, "image/jpeg");
  EXPECT_EQ(state.errorMessage, std::nullopt);
}

TEST_F(TarnFeedbackSheetStateTest, MimeTypeFromTheExtension) {
  // Extensions match whatever their case; an unknown or absent one falls back to image/png.
  const std::pair<const char*, const char*> cases[] = {
      {"a.JPG", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.WebP", "image/webp"},    {"a.gif", "image/gif"},
      {"a.png", "image/png"},  {"a.tiff", "image/png"},  {"noextension", "image/png"}};
  for (const auto& [name, type] : cases) EXPECT_EQ(TarnFeedbackSheetState::mimeTypeForFile(name), type) << name;
}

TEST_F(TarnFeedbackSheetStateTest, RemovingTakesOnlyThatAttachment) {
  TarnFeedbackSheetState state = withAttachments(3);
  // These are copies of the ids, not references: removal shifts later elements down, so a
  // reference into the list would then name another attachment.
  const auto keep0 = state.screenshots[0].id, gone = state.screenshots[1].id, keep2 = state.screenshots[2].id;
  state.removeScreenshot(gone);
  ASSERT_EQ(state.screenshots.size(), 2u);
  EXPECT_EQ(state.screenshots[0].id, keep0);
  EXPECT_EQ(state.screenshots[1].id, keep2);
}

TEST_F(TarnFeedbackSheetStateTest, SubmitTakesTheFieldsAsTheyAreAndReportsBack) {
  TarnFeedbackSheetState state = withAttachments(1);
  state.kind = TarnFeedbackKind::bug;
  state.email = "  a@b.co ";
  state.subject = "x";
  state.errorMessage = "old";
  // The email keeps its surrounding blanks, so the state passes on what was typed and does no
  // trimming of its own.
  const auto submission = state.beginSubmit(
      {.appName = "ZivuZove", .version = {"2.1.0", "7"}, .language = TarnLanguage::tr, .baseURL = "http://h"});
  EXPECT_TRUE(state.isSubmitting);
  EXPECT_EQ(state.errorMessage, std::nullopt);
  EXPECT_EQ(submission.email, "  a@b.co ");
  EXPECT_EQ(submission.kind, TarnFeedbackKind::bug);
  EXPECT_EQ(submission.language, TarnLanguage::tr);
  EXPECT_EQ(submission.baseURL, "http://h");
  EXPECT_EQ(submission.screenshots, state.screenshots);

  // A refusal ends the busy state but leaves the fields alone, so the user can correct them and
  // send again.
  state.finishSubmit(std::string("refused"));
  EXPECT_FALSE(state.isSubmitting);
  EXPECT_EQ(state.errorMessage, "refused");
  EXPECT_EQ(state.email, "  a@b.co ");
  EXPECT_EQ(state.receipt, std::nullopt);

  state.finishSubmit(TarnFeedbackReceipt{"R-1", 1, "ok"});
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(state.receipt, (TarnFeedbackReceipt{"R-1", 1, "ok"}));
}

TEST_F(TarnFeedbackSheetStateTest, SendAnotherKeepsWhoAndWhat) {
  TarnFeedbackSheetState state = withAttachments(2);
  state.kind = TarnFeedbackKind::general;
  state.email = "a@b.co";
  state.senderName = "Ada";
  state.subject = "Title";
  state.message = "Details here";
  state.statusHint = "Screenshot pasted from clipboard.";
  state.errorMessage = "x";
  state.receipt = TarnFeedbackReceipt{"R", 2, "m"};
  // The note itself goes (subject, message, attachments), along with the receipt and the error.
  // Kind, email, name and the status hint stay.
  state.sendAnother();
  EXPECT_EQ(state.receipt, std::nullopt);
  EXPECT_EQ(state.errorMessage, std::nullopt);
  EXPECT_TRUE(state.subject.empty() && state.message.empty() && state.screenshots.empty());
  EXPECT_EQ(state.kind, TarnFeedbackKind::general);
  EXPECT_EQ(state.email, "a@b.co");
  EXPECT_EQ(state.senderName, "Ada");
  EXPECT_EQ(state.statusHint, "Screenshot pasted from clipboard.");
}

}  // namespace
