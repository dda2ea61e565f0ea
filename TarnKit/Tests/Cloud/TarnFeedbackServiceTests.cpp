/*
 * Checks how feedback is validated, encoded as multipart/form-data, posted, and turned into a
 * receipt or an error. The builders of the body, the site root and the web page address are called
 * directly, while the fixture's tests run submit against a local test server and read back the
 * requests it recorded. A small parser written here takes bodies apart without help from the
 * service, so the builder is not checked against itself. Replies have to be registered on the
 * server before submit is called.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnFeedbackService.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;

namespace {

using FeedbackError = TarnFeedbackError;

// Catches only TarnFeedbackError and returns a copy, so tests can compare it with ==; an exception
// of another type passes through and fails the test in gtest.
FeedbackError feedbackErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const FeedbackError& error) {
    return error;
  }
  // The failure has to be recorded here, because the InvalidEndpoint returned below is a mere
  // filler that could equal the error a case expects.
  ADD_FAILURE() << "no TarnFeedbackError thrown";
  return FeedbackError(FeedbackError::InvalidEndpoint{});
}

// One part of a multipart body: its header lines and its content.
struct Part {
  std::vector<std::string> headers;
  std::string content;
};

// Splits a multipart/form-data body at its boundary, as a server would; fails
// the test on anything out of form.
std::vector<Part> partsOf(const std::string& body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  std::vector<Part> parts;
  std::size_t at = 0;
  // The first delimiter has no line break before it, so it is checked apart from the loop, which
  // looks for a line break plus delimiter. A body without parts, such as "--B--\r\n", does not
  // pass here.
  EXPECT_EQ(body.compare(0, delimiter.size() + 2, delimiter + "\r\n"), 0);
  at = delimiter.size() + 2;
  for (;;) {
    // The line break before a delimiter belongs to the delimiter, not to the content: "bug\r\n--B"
    // yields "bug", and content that itself ends in a line break keeps it.
    std::size_t next = body.find("\r\n" + delimiter, at);
    if (next == std::string::npos) {
      ADD_FAILURE() << "no closing boundary";
      return parts;
    }
    std::string chunk = body.substr(at, next - at);
    // Only the first blank line separates headers from content; later ones stay in the content.
    std::size_t blank = chunk.find("\r\n\r\n");
    Part part;
    std::string head = chunk.substr(0, blank);
    for (std::size_t line = 0; line <= head.size();) {
      std::size_t end = head.find("\r\n", line);
      if (end == std::string::npos) end = head.size();
      part.headers.push_back(head.substr(line, end - line));
      line = end + 2;
    }
    part.content = chunk.substr(blank + 4);
    parts.push_back(part);
    // next points at the line break, hence the extra 2. What follows the delimiter decides: "--"
    // closes the body, a plain line break opens another part.
    at = next + 2 + delimiter.size();
    if (body.compare(at, 4, "--\r\n") == 0) {
      EXPECT_EQ(at + 4, body.size()) << "bytes after the closing boundary";
      return parts;
    }
    EXPECT_EQ(body.compare(at, 2, "\r\n"), 0);
    at += 2;
  }
}

std::string field(const std::string& name) { return "Content-Disposition: form-data; name=\"" + name + "\""; }

TEST(TarnFeedbackService, MultipartBodyParsedBackAtItsBoundaryEqualsWhatWasBuilt) {
  // The s suffix keeps the NUL and the bytes after it; a plain literal would be cut off at the
  // NUL.
  const std::string png = "\x89PNG\r\n\x1a\n\0\r\n--B\r\n"s;  // binary, even a line that looks like the boundary prefix
  // The quote, carriage return and line feed in the first name would break out of the quoted
  // filename, so the builder drops them and "shot1.png" is expected.
  const std::vector<TarnFeedbackScreenshot> shots = {
      {.filename = "sh\"o\rt\n1.png", .mimeType = "image/png", .data = png},
      {.filename = "two.jpg", .mimeType = "image/jpeg", .data = "JPEG"},
  };
  const std::string body = TarnFeedbackService::buildMultipartBody(
      "TarnFeedback-X", {{"type", "bug"}, {"sender_name", ""}, {"message", "line one\r\nline two"}}, shots);
  // Five inputs give four parts: the empty sender_name is left out, fields come before
  // screenshots, and the line break inside the message survives.
  const std::vector<Part> expected = {
      {{field("type")}, "bug"},
      {{field("message")}, "line one\r\nline two"},
      {{field("screenshots[]") + "; filename=\"shot1.png\"", "Content-Type: image/png"}, png},
      {{field("screenshots[]") + "; filename=\"two.jpg\"", "Content-Type: image/jpeg"}, "JPEG"},
  };
  const auto parsed = partsOf(body, "TarnFeedback-X");
  // Stops the test on a mismatch, since the loop indexes both lists by the parsed size.
  ASSERT_EQ(parsed.size(), expected.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(parsed[i].headers, expected[i].headers) << i;
    EXPECT_EQ(parsed[i].content, expected[i].content) << i;
  }
  EXPECT_EQ(TarnFeedbackService::buildMultipartBody("B", {}, {}), "--B--\r\n");
}

TEST(TarnFeedbackService, SiteRootWebPageAndSlug) {
  IsolatedHome home;
  // Unset for the whole test, so a value from the surrounding environment cannot replace the
  // default.
  ScopedEnv env("TARNHOUSE_FEEDBACK_BASE_URL", std::nullopt);
  EXPECT_EQ(TarnFeedbackService::resolvedBaseURL(), TarnFeedbackService::defaultBaseURL);
  EXPECT_EQ(TarnFeedbackService::resolvedBaseURL(" https://fb.test/ \n"), "https://fb.test");
  {
    // A blank argument counts as none and the environment is used, with both trailing slashes
    // removed. The block ends this override before the stored default is tried below.
    ScopedEnv set("TARNHOUSE_FEEDBACK_BASE_URL", "https://env.test//");
    EXPECT_EQ(TarnFeedbackService::resolvedBaseURL("   "), "https://env.test");
  }
  platform::UserDefaults::standard().set(std::string(TarnFeedbackService::baseURLDefaultsKey), "https://d.test/");
  EXPECT_EQ(TarnFeedbackService::resolvedBaseURL(), "https://d.test");

  EXPECT_EQ(TarnFeedbackService::normalizedAppSlug("Zivu Zove!"), "zivuzove");
  // Letters beyond ASCII are lowercased and kept, while the hyphen and the space go.
  EXPECT_EQ(TarnFeedbackService::normalizedAppSlug("Çalışma-Ağı 2"), "çalışmaağı2");

  const std::string os = TarnFeedbackService::currentOSDescription();
  EXPECT_TRUE(os.starts_with("macOS ") && os.ends_with(" (Apple Silicon)")) << os;
  // Encoded from the actual description, so the expected addresses hold whatever stands between
  // its fixed ends.
  const std::string osQuery = platform::percentEncoded(os, platform::URLPart::queryValue);
  TarnAppVersion version{.shortVersion = "1.2.3", .buildNumber = "7"};
  EXPECT_EQ(
      TarnFeedbackService::webFeedbackURL("Zivu Zove", version, TarnFeedbackKind::newApp, TarnLanguage::tr,
                                          "https://fb.test/"),
      "https://fb.test/tr/geri-bildirim?type=new_app&source=desktop_app&os=" + osQuery + "&app=zivuzove&version=1.2.3");
  // "!!" leaves an empty slug and the version is blank, so app and version are omitted instead of
  // being sent empty.
  EXPECT_EQ(TarnFeedbackService::webFeedbackURL("!!", TarnAppVersion{}, TarnFeedbackKind::bug, TarnLanguage::de,
                                                "https://fb.test"),
            "https://fb.test/de/feedback?type=bug&source=desktop_app&os=" + osQuery);
  EXPECT_EQ(TarnFeedbackService::webFeedbackURL("Z", version, TarnFeedbackKind::bug, TarnLanguage::en, "not a url"),
            std::nullopt);
}

// gtest builds a new fixture for each test, so recorded requests start from zero. English is fixed
// because tests compare message texts.
class TarnFeedbackServiceNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv language{"LANGUAGE", "en"};
  TestHttpServer site;

  TarnFeedbackSubmission valid() const {
    return {.appName = "ZivuZove",
            .version = {.shortVersion = "2.0.1", .buildNumber = "9"},
            .kind = TarnFeedbackKind::bug,
            .email = "  a@b.co ",
            .senderName = "",
            .subject = "ok",
            .message = "It crashed when I pasted.",
            .language = TarnLanguage::en,
            .baseURL = site.url("/")};
  }
};

TEST_F(TarnFeedbackServiceNetwork, TheServerReceivesTheFormByteForByte) {
  site.on("POST", "/api/v1/feedback",
          TestHttpReply::json(R"({"reference_code":"FB-42","attachments_count":1,"message":""})"));
  auto submission = valid();
  // The explicit length of 6 carries the NUL and the 0xff after it into the string.
  submission.screenshots = {{.filename = "a.png", .mimeType = "image/png", .data = std::string("\x89PNG\0\xff", 6)}};
  const TarnFeedbackReceipt receipt = TarnFeedbackService::submit(submission);
  EXPECT_EQ(receipt, (TarnFeedbackReceipt{"FB-42", 1, ""}));

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  const std::string contentType = request.header("Content-Type").value_or("");
  ASSERT_TRUE(contentType.starts_with("multipart/form-data; boundary=TarnFeedback-")) << contentType;
  // The boundary is read from the request so that the same body can be rebuilt below: 13
  // characters of prefix plus 36 more.
  const std::string boundary = contentType.substr(contentType.find('=') + 1);
  EXPECT_EQ(boundary.size(), std::string("TarnFeedback-").size() + 36);
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "Tarnhouse/ZivuZove TarnKit");

  const std::vector<std::pair<std::string, std::string>> fields = {
      {"type", "bug"},
      {"program_slug", "zivuzove"},
      {"program_name", "ZivuZove"},
      {"email", "a@b.co"},
      {"sender_name", ""},
      {"subject", "ZivuZove — Bug Report"},
      {"message", "It crashed when I pasted."},
      {"app_version", "2.0.1"},
      {"os_info", TarnFeedbackService::currentOSDescription()},
      {"locale", "en"},
      {"source", "desktop_app"},
  };
  const std::string built = TarnFeedbackService::buildMultipartBody(boundary, fields, submission.screenshots);
  // Matching the end of the raw request together with the blank line shows that nothing stands
  // between the headers and the body or after it.
  ASSERT_TRUE(request.raw.ends_with("\r\n\r\n" + built)) << "the body on the wire differs from the one built";
  const auto parts = partsOf(built, boundary);
  // Eleven fields less the empty sender_name, plus one screenshot.
  ASSERT_EQ(parts.size(), 11u);  // no sender_name part at all
  EXPECT_EQ(parts.back().content, submission.screenshots[0].data);
}

TEST_F(TarnFeedbackServiceNetwork, ChecksComeInOrderBeforeAnyTraffic) {
  // Each change works by reference on a new copy of valid(), so no case affects another.
  auto with = [&](auto change) {
    auto s = valid();
    change(s);
    return s;
  };
  const TarnFeedbackScreenshot small{.filename = "s.png", .mimeType = "image/png", .data = "x"};
  const TarnFeedbackScreenshot largest{
      .filename = "l.png", .mimeType = "image/png", .data = std::string(TarnFeedbackService::maxScreenshotBytes, 'x')};
  struct Case {
    const char* name;
    TarnFeedbackSubmission submission;
    std::optional<FeedbackError> expected;  // nothing: passes
  };
  const std::vector<Case> cases = {
      {"five characters with @ and .", with([](auto& s) { s.email = "a@b.c"; }), std::nullopt},
      {"no dot", with([](auto& s) { s.email = "ab@cd"; }), FeedbackError(FeedbackError::InvalidEmail{})},
      {"four characters", with([](auto& s) { s.email = "@b.c"; }), FeedbackError(FeedbackError::InvalidEmail{})},
      {"nine characters and spaces", with([](auto& s) { s.message = "  123456789  "; }),
       FeedbackError(FeedbackError::MessageTooShort{})},
      {"exactly ten", with([](auto& s) { s.message = "1234567890"; }), std::nullopt},
      {"six small screenshots", with([&](auto& s) { s.screenshots.assign(6, small); }),
       FeedbackError(FeedbackError::TooManyScreenshots{5})},
      {"exactly the largest", with([&](auto& s) { s.screenshots = {largest}; }), std::nullopt},
      {"one byte more", with([&](auto& s) {
         s.screenshots = {largest};
         s.screenshots[0].data += 'x';
       }),
       FeedbackError(FeedbackError::ScreenshotTooLarge{5})},
      {"message before screenshots", with([&](auto& s) {
         // Two checks would fail here; the message error has to win over the six screenshots.
         s.message = "short";
         s.screenshots.assign(6, small);
       }),
       FeedbackError(FeedbackError::MessageTooShort{})},
      {"bad endpoint", with([](auto& s) { s.baseURL = "no site"; }), FeedbackError(FeedbackError::InvalidEndpoint{})},
  };
  site.on("POST", "/api/v1/feedback", TestHttpReply::json("{}"));
  // A running total, because the server keeps the requests of earlier cases. A refused case must
  // leave it unchanged, which shows that the check came before any sending.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected) {
      EXPECT_EQ(feedbackErrorOf([&] { TarnFeedbackService::submit(c.submission); }), *c.expected);
    } else {
      TarnFeedbackService::submit(c.submission);
      ++sent;
    }
    EXPECT_EQ(site.requests().size(), sent);
  }
}

TEST_F(TarnFeedbackServiceNetwork, RepliesBecomeReceiptsOrRejections) {
  auto submission = valid();
  submission.screenshots = {{.filename = "a.png", .mimeType = "image/png", .data = "p"},
                            {.filename = "b.png", .mimeType = "image/png", .data = "q"}};
  // An empty body still counts as success: the reference and the thanks are filled in locally, and
  // the count 2 comes from the screenshots sent.
  site.on("POST", "/api/v1/feedback", TestHttpReply{.status = 200, .body = ""});
  EXPECT_EQ(TarnFeedbackService::submit(submission),
            (TarnFeedbackReceipt{"TARN-FB-OK", 2, "Thank you! Your feedback has been received."}));

  site.on("POST", "/api/v1/feedback", TestHttpReply::json(R"({"message":"Spam suspected."})", 422));
  EXPECT_EQ(feedbackErrorOf([&] { TarnFeedbackService::submit(submission); }),
            FeedbackError(FeedbackError::ServerRejected{"Spam suspected."}));
  // With no JSON message to quote, the status code becomes the text and the HTML is not shown.
  site.on("POST", "/api/v1/feedback",
          TestHttpReply{.status = 500, .headers = {{"Content-Type", "text/html"}}, .body = "<h1>oops</h1>"});
  EXPECT_EQ(feedbackErrorOf([&] { TarnFeedbackService::submit(submission); }),
            FeedbackError(FeedbackError::ServerRejected{"HTTP 500"}));
  // 100,000 characters exceed 64 KiB, which is 65,536 bytes, so the reply is refused although it
  // is well-formed JSON.
  site.on("POST", "/api/v1/feedback", TestHttpReply::json(R"({"message":")" + std::string(100'000, 'm') + R"("})"));
  EXPECT_EQ(feedbackErrorOf([&] { TarnFeedbackService::submit(submission); }),
            FeedbackError(
                FeedbackError::ServerRejected{"The server's answer went past the limit of 64 KiB and was stopped."}));

  // Relies on nothing listening on this loopback port.
  submission.baseURL = "http://127.0.0.1:9";
  const FeedbackError failure = feedbackErrorOf([&] { TarnFeedbackService::submit(submission); });
  ASSERT_TRUE(failure.is<FeedbackError::NetworkFailure>());
  // Only the beginning is compared, since the cause in parentheses varies. The text names the
  // site's host, not the base address used here.
  EXPECT_TRUE(failure.description().starts_with("Could not reach " + TarnFeedbackService::siteHost() + " ("))
      << failure.description();
}

TEST_F(TarnFeedbackServiceNetwork, ANewAppIdeaIsNotFiledUnderTheApp) {
  site.on("POST", "/api/v1/feedback", TestHttpReply::json("{}"));
  auto submission = valid();
  submission.kind = TarnFeedbackKind::newApp;
  TarnFeedbackService::submit(submission);
  ASSERT_EQ(site.requests().size(), 1u);
  // Searching for the header, the blank line and the closing line break together matches the whole
  // value, not merely its beginning.
  EXPECT_NE(site.requests()[0].raw.find(field("program_slug") + "\r\n\r\nnew_app\r\n"), std::string::npos);
}

TEST(TarnFeedbackError, TextsInEnglishAndTurkish) {
  EXPECT_EQ(FeedbackError(FeedbackError::TooManyScreenshots{5}).localizedDescription(TarnLanguage::en),
            "You can attach up to 5 screenshots.");
  EXPECT_EQ(FeedbackError(FeedbackError::ScreenshotTooLarge{5}).localizedDescription(TarnLanguage::tr),
            "Her ekran görüntüsü en fazla 5 MB olabilir.");
  // The server's own words pass through without any Turkish wording around them.
  EXPECT_EQ(FeedbackError(FeedbackError::ServerRejected{"x"}).localizedDescription(TarnLanguage::tr), "x");
  EXPECT_EQ(FeedbackError(FeedbackError::NetworkFailure{"t"}).localizedDescription(TarnLanguage::tr),
            TarnFeedbackService::siteHost() +
                " adresine ulaşılamadı (t). Dilerseniz tarayıcıdan göndermeyi deneyebilirsiniz.");
}

}  // namespace
