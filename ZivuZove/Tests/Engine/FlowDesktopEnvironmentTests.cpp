/*
 * Exercises the environment in which a workflow's steps touch the real desktop: webhooks, opening,
 * the clipboard, notifications and showing a file. Webhooks go to a test server on the local
 * machine, and opening, notifications and showing a file go to fakes that record what reached
 * them, so the tests compare what was received as well as what was returned. Some tests call the
 * environment directly; others plan a step or run the whole engine to cover rendering, time limits
 * and error records. The log of opened items is shared between tests, which therefore note its
 * length before acting and look only at later lines.
 */
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Text/Text.hpp"
#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/FakeBusService.hpp"
#include "TestSupport/FakeDesktopHandlers.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"
#include "ZivuZoveCore/Engine/FlowClipboardError.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"
#include "ZivuZoveCore/Engine/FlowStepPlanner.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "EngineTestSupport.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace zivuzove {
namespace {

using platform::Workspace::URLSource;
using namespace std::chrono_literals;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;

// The name given here is what {{workflow.name}} renders to in the header test.
FlowExecutionContext sampleContext() { return enginetest::fixedContext("Hooks"); }

using enginetest::commandOutput;

// Gives the text of the FlowExecutionError that the action throws, so a test can compare the whole
// message.
template <class Action>
std::string executionError(Action action) {
  return enginetest::errorDescription<FlowExecutionError>(action);
}

// ---- webhooks

class FlowWebhookNetwork : public ::testing::Test {
 protected:
  // The order of these members matters. The isolated home comes first so that it is in place
  // before the others start, and the client comes before the desktop, which is given its address.
  // Members are destroyed in reverse, so the client outlives the desktop.
  testsupport::IsolatedHome home;
  TestHttpServer server;
  platform::HttpClient client;
  FlowDesktopEnvironment desktop{{.http = &client}};

  // Sends a request whose header values are templates, rendered as a webhook step
  // renders them.
  std::string send(FlowWebhookRequest request, const FlowExecutionContext& context = sampleContext(),
                   std::stop_token stop = {}) {
    // Only header values are rendered here. The URL and the body go out as the test wrote them, so
    // a placeholder in either would not be filled in.
    const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
    // The request was passed by value, so rendering in place leaves the caller's copy alone.
    for (auto& [name, value] : request.headers) value = renderer.render(value);
    return sendWebhook(desktop, request, stop);
  }
};

TEST_F(FlowWebhookNetwork, PostSendsOnlyTheWorkflowsHeadersAndYieldsTheTrimmedReply) {
  // The blanks and the line break around the JSON must be gone from the step's output.
  server.on("POST", "/hook", TestHttpReply{.status = 201, .body = "  {\"ok\":true}\n"});
  auto context = sampleContext();

  std::string output = send({.method = FlowHTTPMethod::post,
                             .urlString = server.url("/hook"),
                             .headers = {{"X-Run-Day", "{{date}}"}, {"x-workflow", "{{workflow.name}}"}},
                             .body = "{\"name\":\"Q3\"}"},
                            context);

  EXPECT_EQ(output, "{\"ok\":true}");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, "{\"name\":\"Q3\"}");
  // The expected day is rendered from the same context, so the test does not depend on today's
  // date.
  EXPECT_EQ(r.header("X-Run-Day"), FlowTemplateEngine::render("{{date}}", context, *currentTimeZone()));
  EXPECT_NE(r.raw.find("\r\nx-workflow: Hooks\r\n"), std::string::npos) << r.raw;  // the name as written
  // None of these headers was asked for, so none may be added on the workflow's behalf, not even a
  // content type for a body that looks like JSON.
  EXPECT_EQ(r.headerCount("Content-Type"), 0u);
  EXPECT_EQ(r.headerCount("Accept"), 0u);
  EXPECT_EQ(r.headerCount("Expect"), 0u);
}

TEST_F(FlowWebhookNetwork, EmptyReplyYieldsTheStatus) {
  // A reply without a body would leave the step with an empty output, so the status line stands in
  // for it.
  server.on("PUT", "/hook", TestHttpReply{.status = 204});
  EXPECT_EQ(send({.method = FlowHTTPMethod::put, .urlString = server.url("/hook"), .headers = {}, .body = {}}),
            "HTTP 204 OK");
  EXPECT_EQ(server.requests().at(0).method, "PUT");
}

TEST_F(FlowWebhookNetwork, ReplyIsCutTo4096Characters) {
  std::string body;
  // The letters alternate between one and two bytes. The limit counts characters: 4096 of them
  // take 2048 + 2 * 2048 = 6144 bytes here, so a cut by bytes would give a different text.
  for (int i = 0; i < 10000; ++i) body += (i % 2 != 0 ? "é" : "a");
  server.on("GET", "/long", TestHttpReply{.status = 200, .body = body});
  std::string output =
      send({.method = FlowHTTPMethod::get, .urlString = server.url("/long"), .headers = {}, .body = {}});
  EXPECT_EQ(platform::text::graphemeCount(output), 4096u);
  EXPECT_EQ(output, platform::text::prefixGraphemes(body, 4096));
}

// A reply longer than the step reads is cut at webhookReplyLimit and the transfer
// stopped; a cut that lands inside a character loses only that character, and a
// reply that never ends gives its output without waiting for an end.
TEST_F(FlowWebhookNetwork, ALongOrEndlessReplyIsReadOnlyAsFarAsTheStepKeeps) {
  // The euro sign takes three bytes in UTF-8, and the text grows until it is just longer than the
  // limit.
  std::string euros;
  while (euros.size() <= webhookReplyLimit) euros += "\u20AC";
  ASSERT_NE(webhookReplyLimit % 3, 0u);  // the limit falls inside a character
  // The blanks fill everything the step reads, and the letters after them lie past the limit. What
  // was read trims to nothing, so the output is the status.
  const std::string blanks(webhookReplyLimit + 100, ' ');
  TestHttpReply endless;
  // 64 pieces of 64 KiB make 4 MiB, after which the connection stays open. A step that waited for
  // the end of the reply would not finish by itself.
  endless.chunks.assign(64, {std::string(64 * 1024, 'z'), 0ms});
  endless.holdOpen = true;
  struct Case {
    std::string name;
    TestHttpReply reply;
    std::string output;
  } const cases[] = {
      {"cut inside a character", TestHttpReply{.status = 200, .body = euros}, euros.substr(0, 4096 * 3)},
      {"endless", endless, std::string(4096, 'z')},
      {"blank past the limit", TestHttpReply{.status = 202, .body = blanks + std::string(200, 'x')}, "HTTP 202 OK"},
  };
  // The rounds share one path, and each registers its own reply before sending. The expected euro
  // text is 4096 characters of three bytes each, 12,288 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/big", c.reply);
    EXPECT_EQ(send({.method = FlowHTTPMethod::get, .urlString = server.url("/big"), .headers = {}, .body = {}}),
              c.output);
  }
  // An error reply passes through the same read limit but keeps only 240 characters, here 720
  // bytes.
  server.on("POST", "/big", TestHttpReply{.status = 500, .body = euros});
  EXPECT_EQ(executionError([&] {
              send({.method = FlowHTTPMethod::post, .urlString = server.url("/big"), .headers = {}, .body = "x"});
            }),
            "HTTP 500: " + euros.substr(0, 240 * 3));
}

TEST_F(FlowWebhookNetwork, ServerErrorFailsWithStatusAndExcerpt) {
  // Blank space is trimmed before the cut. The other way round, the two line breaks would use up
  // part of the 240 characters and only 238 letters would be left.
  std::string page = "\n\n" + std::string(300, 'x') + "\n";
  server.on("POST", "/hook", TestHttpReply{.status = 500, .body = page});
  std::string message = executionError(
      [&] { send({.method = FlowHTTPMethod::post, .urlString = server.url("/hook"), .headers = {}, .body = "x"}); });
  EXPECT_EQ(message, "HTTP 500: " + std::string(240, 'x'));
}

TEST_F(FlowWebhookNetwork, GetNeverSendsTheBody) {
  server.on("GET", "/hook", TestHttpReply{.status = 200, .body = "fine"});
  // A body is given on purpose. The raw request is searched as well, so the text may not turn up
  // anywhere in what was sent.
  send({.method = FlowHTTPMethod::get, .urlString = server.url("/hook"), .headers = {}, .body = "ignored body"});
  auto r = server.requests().at(0);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.raw.find("ignored body"), std::string::npos);
}

TEST_F(FlowWebhookNetwork, OnlyWebURLsAreSentAndTheSchemeIgnoresCase) {
  // Each of these is refused with the URL quoted as it was given, even when it is empty. An
  // address without a scheme is not completed to a web address.
  for (std::string url : {"ftp://127.0.0.1/x", "127.0.0.1/hook", "plain words", "", "file:///etc/passwd"}) {
    EXPECT_EQ(
        executionError([&] { send({.method = FlowHTTPMethod::get, .urlString = url, .headers = {}, .body = {}}); }),
        "Invalid webhook URL: '" + url + "'");
  }
  // The server has seen nothing, so the refusal came before any request was made, including for
  // the two addresses that name this machine.
  EXPECT_TRUE(server.requests().empty());

  server.on("GET", "/hook", TestHttpReply{.status = 200});
  // Built by hand because the scheme has to be in capitals.
  std::string upper = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/hook";
  EXPECT_EQ(send({.method = FlowHTTPMethod::get, .urlString = upper, .headers = {}, .body = {}}), "HTTP 200 OK");
}

TEST_F(FlowWebhookNetwork, LineBreaksInRenderedHeaderValuesCannotAddHeaders) {
  server.on("POST", "/hook", TestHttpReply{.status = 200});
  auto context = sampleContext();
  // The rendered value carries a line break that would end the header and begin another one. Each
  // of the two characters, CR and LF, becomes a space, which explains the double space in the
  // expected value.
  context.clipboardText = "a\r\nX-Injected: yes";
  send({.method = FlowHTTPMethod::post,
        .urlString = server.url("/hook"),
        .headers = {{"X-Note", "{{clipboard}}"}},
        .body = {}},
       context);
  auto r = server.requests().at(0);
  EXPECT_EQ(r.headerCount("X-Injected"), 0u);
  EXPECT_EQ(r.header("X-Note"), "a  X-Injected: yes");
}

TEST_F(FlowWebhookNetwork, BodyThatIsNotUTF8CountsAsEmpty) {
  // These three bytes cannot occur in this order in valid UTF-8, so the reply is treated like an
  // empty one and the status is the output.
  server.on("GET", "/bytes", TestHttpReply{.status = 200, .body = std::string("\xff\xfe\x80", 3)});
  EXPECT_EQ(send({.method = FlowHTTPMethod::get, .urlString = server.url("/bytes"), .headers = {}, .body = {}}),
            "HTTP 200 OK");
}

TEST_F(FlowWebhookNetwork, HeldConnectionIsEndedByTheStepTimeout) {
  // The server holds back even the first line of its reply for 60 seconds, so the step can only
  // end in time through its own limit.
  server.on("POST", "/slow", TestHttpReply{.status = 200, .holdOpen = true, .headDelay = std::chrono::seconds(60)});
  FlowWebhookRequest request{
      .method = FlowHTTPMethod::post, .urlString = server.url("/slow"), .headers = {}, .body = "x"};
  auto context = sampleContext();
  auto started = std::chrono::steady_clock::now();
  std::string message = executionError([&] {
    // The limit belongs to the step, not to the request, so this test plans and applies a real
    // step where the others call send().
    FlowActionStep hook = FlowActionStep::make({.kind = FlowActionKind::HttpWebhook{.method = request.method,
                                                                                    .urlTemplate = request.urlString,
                                                                                    .headers = {},
                                                                                    .bodyTemplate = request.body},
                                                .timeoutSeconds = 1.0});
    const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
    // Applying a plan may change the context it is given, so it gets a copy and the context that
    // the renderer was built on stays as it was.
    FlowExecutionContext changed = context;
    planStep(hook, renderer, desktop, {}).apply(desktop, changed, {});
  });
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(message, "Step timed out after 1.0s.");
  // Well above the one second allowed and far below the server's 60, so a slow machine passes but
  // a step that waited for the reply does not.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  // Ending the step must also close the connection; the server has to see the client leave while
  // it is still holding its reply.
  EXPECT_TRUE(server.waitForClientClosed(1, std::chrono::seconds(5)));
}

// The whole road: a workflow's webhook step run by the engine in the desktop environment.
TEST_F(FlowWebhookNetwork, EngineRunsWebhookStepsThroughTheDesktopEnvironment) {
  server.on("POST", "/ok", TestHttpReply{.status = 201, .body = "created\n"});
  server.on("POST", "/slow", TestHttpReply{.status = 200, .holdOpen = true, .headDelay = std::chrono::seconds(60)});
  FlowWorkflow workflow;
  workflow.name = "Hooks";
  // The first URL has blanks around it, which must be trimmed before the URL is checked and used.
  // Its body is a template, and the server should receive the workflow's name.
  workflow.steps = {
      FlowActionStep::make({.kind = FlowActionKind::HttpWebhook{.method = FlowHTTPMethod::post,
                                                                .urlTemplate = " " + server.url("/ok") + " ",
                                                                .headers = {},
                                                                .bodyTemplate = "{{workflow.name}}"},
                            .continueOnError = true,
                            .timeoutSeconds = 5}),
      FlowActionStep::make({.kind = FlowActionKind::HttpWebhook{.method = FlowHTTPMethod::post,
                                                                .urlTemplate = server.url("/slow"),
                                                                .headers = {},
                                                                .bodyTemplate = std::nullopt},
                            .continueOnError = true,
                            .timeoutSeconds = 1}),
  };
  FlowExecutionEngine engine(desktop);
  auto record = engine.execute({.workflow = workflow, .initialContext = sampleContext()});
  // Both steps have a result, in the order they were written. The one that timed out is recorded
  // with its message, and execute() returns normally.
  ASSERT_EQ(record.stepResults.size(), 2u);
  EXPECT_TRUE(record.stepResults[0].succeeded);
  EXPECT_EQ(record.stepResults[0].output, "created");
  EXPECT_EQ(server.requests().at(0).body, "Hooks");
  EXPECT_FALSE(record.stepResults[1].succeeded);
  EXPECT_EQ(record.stepResults[1].errorMessage, "Step timed out after 1.0s.");
}

// ---- open

TEST(FlowDesktopEnvironment, SchemeSourceIsTheAuthorsOnlyWhenTheTemplateWritesIt) {
  // What counts is whether the scheme itself stands in the template, ignoring outer blanks and
  // case. In "{{prev.output}}:x" the author wrote the colon but not the scheme, so it is outside
  // input. In the last row the scheme is the author's https, and the "zzcustom:" that a
  // placeholder brought into the query changes nothing.
  struct Case {
    const char* templ;
    const char* target;
    URLSource source;
  } cases[] = {
      {"mailto:{{clipboard}}", "mailto:a@b.c", URLSource::trusted},
      {"  ZZCUSTOM:go", "zzcustom:go", URLSource::trusted},
      {"{{clipboard}}", "zzcustom:go", URLSource::outsideInput},
      {"{{prev.output}}:x", "smb:x", URLSource::outsideInput},
      {"https://example.com/?q={{clipboard}}", "https://example.com/?q=zzcustom:x", URLSource::trusted},
  };
  for (const auto& c : cases) EXPECT_EQ(urlSourceOf(c.templ, c.target), c.source) << c.templ;
}

TEST(FlowDesktopEnvironment, OpenTriesURLThenPathThenApplication) {
  auto& desktop = testsupport::FakeDesktopHandlers::shared();
  // The folder must exist, because the second attempt below is expected to open it as a path.
  std::filesystem::create_directories(desktop.home() / "Projects");

  // The log keeps growing, so its length is noted before each attempt. The handler may write its
  // line after open() has returned, hence the waiting.
  auto before = desktop.lines().size();
  EXPECT_TRUE(FlowDesktopEnvironment().open("https://example.com/", URLSource::outsideInput));
  EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{"https://example.com/"});

  before = desktop.lines().size();
  // The "~" has to be expanded to the home folder, which is why the handler's line is searched for
  // the full path.
  EXPECT_TRUE(FlowDesktopEnvironment().open("~/Projects", URLSource::outsideInput));
  auto opened = desktop.waitForLinesAfter(before);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(desktop.home().string() + "/Projects"), std::string::npos) << opened[0];

  before = desktop.lines().size();
  // This is neither a URL nor an existing path, so it is looked up as the name of an application.
  EXPECT_TRUE(FlowDesktopEnvironment().open("ZZ Test App", URLSource::outsideInput));
  EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{"app-launched"});
}

// The open step hands the desktop the path it checked, not the "file:" URL's
// text, and a "?" in a file's name still reaches the handler as part of it.
TEST(FlowDesktopEnvironment, OpenStepHandsTheHandlerTheFileItChecked) {
  auto& desktop = testsupport::FakeDesktopHandlers::shared();
  const std::filesystem::path reports = desktop.home() / "Reports";
  testsupport::writeText(reports / "q?.txt", "asked");
  FlowDesktopEnvironment environment;
  FlowExecutionEngine engine(environment);
  auto context = enginetest::cliContext();
  // Read as a URL, everything from the "?" on would be a query and the handler would be sent to a
  // file called "q". The value comes in through a placeholder, so the step meets the character
  // only after rendering.
  context.environment["P"] = "q?.txt";
  const auto before = desktop.lines().size();
  auto record = engine.execute({.workflow = enginetest::workflow({enginetest::step(FlowActionKind::OpenURLOrApp{
                                    .targetTemplate = "file://" + reports.string() + "/{{env.P}}"})}),
                                .initialContext = context});
  // The step's own error is printed if the run fails, since the status alone would not tell why.
  EXPECT_EQ(record.status, FlowRunStatus::succeeded) << record.stepResults.at(0).errorMessage.value_or("");
  EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{(reports / "q?.txt").string()});
}

TEST(FlowDesktopEnvironment, OpenFailsForNothingOpenable) {
  // Called only to set up the fake desktop; its result is not needed.
  testsupport::FakeDesktopHandlers::shared();
  EXPECT_FALSE(FlowDesktopEnvironment().open("", URLSource::trusted));
  // This scheme does have a handler, as the next test shows. It is refused because the scheme came
  // from outside the workflow.
  EXPECT_FALSE(FlowDesktopEnvironment().open("zzcustom:from-a-file-name", URLSource::outsideInput));
  // A trusted source does not make a target openable: a drive letter is not taken for a scheme,
  // and an unknown application name still fails.
  EXPECT_FALSE(FlowDesktopEnvironment().open("C:/not/a/url", URLSource::trusted));
  EXPECT_FALSE(FlowDesktopEnvironment().open("No Such Application 42", URLSource::trusted));
}

TEST(FlowDesktopEnvironment, DefaultServicesOpenStepTrustsOnlySchemesTheAuthorWrote) {
  auto& desktop = testsupport::FakeDesktopHandlers::shared();
  FlowDesktopEnvironment environment;
  // Joins the two halves as a step needs them: the template decides how far the scheme is trusted,
  // and the rendered target is what gets opened.
  auto open = [&](const std::string& target, const std::string& targetTemplate) {
    return environment.open(target, urlSourceOf(targetTemplate, target));
  };
  // A placeholder chose the scheme: refused.
  EXPECT_FALSE(open("zzcustom:do-something", "{{clipboard}}"));
  // The workflow itself names the scheme: opened by its handler.
  auto before = desktop.lines().size();
  EXPECT_TRUE(open("zzcustom:do-something", "zzcustom:{{clipboard}}"));
  EXPECT_EQ(desktop.waitForLinesAfter(before), std::vector<std::string>{"zzcustom:do-something"});
}

// ---- clipboard, notifications, reveal

TEST(FlowDesktopEnvironment, ClipboardWithoutDisplayFailsClearlyAndNeverWaitsForAMainThread) {
  // Removes DISPLAY for the length of this test, so the result is the same on a machine with a
  // desktop.
  testsupport::ScopedEnv display("DISPLAY", std::nullopt);
  FlowDesktopEnvironment services;
  try {
    services.copyToClipboard("text");
    // Reached only if no error was thrown; without it the test would pass when the copy wrongly
    // succeeds.
    FAIL() << "copied without a display";
  } catch (const FlowClipboardError& error) {
    EXPECT_EQ(error.description(),
              "Could not write to the clipboard: No X display: DISPLAY is not set, so there is no clipboard to "
              "write to.");
  }
}

TEST(FlowDesktopEnvironment, MainThreadWorkHopsToTheThreadServingTheMainQueue) {
  // With no display the copy fails with a known message, so the test needs no X server and can
  // still follow the error back across threads.
  testsupport::ScopedEnv display("DISPLAY", std::nullopt);
  FlowDesktopEnvironment services;
  std::atomic<bool> done = false;
  std::string message;
  // The copy is asked for on a worker while the test's thread serves the main queue. If nobody
  // served the queue, the worker could wait for its turn without end. The error has to come back
  // to the worker, where the caller can catch it.
  std::jthread worker([&] {
    try {
      services.copyToClipboard("text");
    } catch (const FlowClipboardError& error) {
      message = error.reason();
    }
    // Set before the queue is told to stop, so the flag already holds when the loop ends for
    // either reason.
    done = true;
    platform::MainQueue::stop();
  });
  platform::MainQueue::runUntil([&] { return done.load(); });
  // The message is an ordinary string written by the worker, so it is read only after the thread
  // has finished.
  worker.join();
  EXPECT_NE(message.find("DISPLAY is not set"), std::string::npos);
}

TEST(FlowDesktopEnvironmentDesktop, ClipboardStepTextIsPastedBack) {
  // Held until the text has been read back, because the clipboard is one shared place and another
  // test's copy would replace the text.
  testsupport::ClipboardTestLock lock;
  FlowDesktopEnvironment services;
  // The braces must arrive unchanged. Placeholders are rendered before this call, so text that
  // merely looks like one is copied as it is.
  services.copyToClipboard("Fatura — {{not a placeholder here}} ✓");
  // Reading with a separate program shows that other clients can fetch the selection, not only the
  // process that set it.
  EXPECT_EQ(commandOutput("xclip -o -selection clipboard 2>/dev/null"), "Fatura — {{not a placeholder here}} ✓");
}

TEST(FlowDesktopEnvironmentDesktop, NotificationsArePostedOnlyWhenTheHostAllowsThem) {
  // The fake answers every call with 7, in the place where a real notification service returns the
  // id of the new notification.
  testsupport::FakeBusService service(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", testsupport::kNotificationsXml,
      [](const std::string&, GVariant*) -> GVariant* { return g_variant_new("(u)", 7u); });

  FlowDesktopEnvironment().postNotification("Not", "posted");  // the command line's environment
  FlowDesktopEnvironment allowed({.notificationsAllowed = true, .notificationAppName = "ZivuZove"});
  allowed.postNotification("Filed", "Q3.pdf");
  allowed.postNotification("Filed", "again");

  // The notification that was not allowed came first. Had it been posted, it would be among these
  // calls and fail the count or the summary check.
  auto calls = service.waitForCalls(2);
  ASSERT_EQ(calls.size(), 2u);
  std::vector<std::string> identifiers;
  for (const auto& call : calls) {
    // The "&s" strings point into the call's parameters and must not be freed. The two "@" values
    // are new references, which is why they are released at the end of the loop.
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariant *actions, *hints;
    gint32 expires;
    g_variant_get(call.parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &expires);
    EXPECT_STREQ(app, "ZivuZove");
    EXPECT_STREQ(summary, "Filed");
    gchar* identifier = nullptr;
    // Format "s" without "&" makes a copy, so the identifier has to be freed after it is stored.
    ASSERT_TRUE(g_variant_lookup(hints, "x-tarnhouse-identifier", "s", &identifier));
    identifiers.push_back(identifier);
    g_free(identifier);
    g_variant_unref(actions);
    g_variant_unref(hints);
  }
  // Two notifications with the same title still need different identifiers, so that they can be
  // told apart.
  EXPECT_NE(identifiers[0], identifiers[1]);
  for (const auto& id : identifiers) {
    const std::string prefix = "com.tarnhouse.zivuzove.step.";
    ASSERT_EQ(id.rfind(prefix, 0), 0u) << id;
    auto uuid = id.substr(prefix.size());
    // The usual written form of a UUID has 32 hexadecimal digits and 4 hyphens. It must also parse
    // and be in capitals, which the comparison with its own uppercase form checks.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(platform::UUID::parse(uuid)) << uuid;
    EXPECT_EQ(uuid, platform::text::uppercased(uuid));
  }
}

TEST(FlowDesktopEnvironmentDesktop, NotificationWithoutServiceLeavesTheStepSuccessful) {
  // No fake service is started here. A notification that cannot be delivered must not throw,
  // because that would turn a finished step into a failed one.
  EXPECT_NO_THROW(FlowDesktopEnvironment({.notificationsAllowed = true}).postNotification("t", "b"));
}

TEST(FlowDesktopEnvironmentDesktop, RevealSelectsTheFileInTheFileManager) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "Inbox" / "q3.pdf";
  // Written before the context is built, because the metadata is taken from the file on disk.
  testsupport::writeText(file, "x");
  // The call has no result to hand back, so the fake's handler returns null.
  testsupport::FakeBusService fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                          testsupport::kFileManagerXml,
                                          [](const std::string&, GVariant*) -> GVariant* { return nullptr; });
  auto context = sampleContext();
  context.file = FlowFileMetadata::inspect(file);

  FlowDesktopEnvironment services;
  const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
  // One plan is carried out twice, first as a dry run and then for real. Both runners take the
  // same plan, so the dry run describes exactly what the real one does.
  FlowStepPlan reveal = FlowFileActions::planRevealInFinder(renderer);
  EXPECT_EQ(FlowDryStepRunner().carryOut(reveal, context, {}),
            "[DRY RUN] Would reveal '" + file.string() + "' in Finder");
  EXPECT_EQ(FlowRealStepRunner(services).carryOut(reveal, context, {}), file.string());
  auto calls = fileManager.waitForCalls(1);
  // Exactly one call after two runs shows that the dry run never reached the file manager.
  ASSERT_EQ(calls.size(), 1u);
  gchar* printed = g_variant_print(calls[0].parameters, FALSE);
  // The file manager receives a list of file URLs and an empty startup id. The path can be
  // compared as plain text because nothing in it needs escaping in a URL.
  EXPECT_EQ(std::string(printed), "(['file://" + file.string() + "'], '')");
  g_free(printed);
}

}  // namespace
}  // namespace zivuzove
