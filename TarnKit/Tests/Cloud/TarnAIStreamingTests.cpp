/*
 * Sends streamed chat requests to a local HTTP server with scripted replies and checks which
 * pieces, errors and balances reach the caller. Small builders make the reply lines, streamOf
 * turns them into chunks, and start opens a stream through the harness's client. Most tests then
 * pass the stream to drain, which reads it to its end, and aiError picks the client's own error
 * out of the result. Tests about cancelling call next themselves, because they have to act in the
 * middle of a stream. A reply must be registered before the stream is started, since the request
 * runs without waiting for the first read.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnAIClient.hpp"

#include "TestSupport/AIClientHarness.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using namespace std::chrono_literals;
using testsupport::TestHttpChunk;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;

namespace {

using Error = TarnAIClientError;
using Clock = std::chrono::steady_clock;

// Pieces that came before a failure are kept beside the error. A null error means that the stream
// ended normally.
struct Outcome {
  std::vector<std::string> pieces;
  std::exception_ptr error;
};

// Takes the stream by value, so it is destroyed on return and callers with a named stream have to
// move it in.
Outcome drain(TarnAIStream stream) {
  Outcome outcome;
  try {
    while (auto piece = stream.next()) outcome.pieces.push_back(*piece);
  } catch (...) {
    // Any exception type is kept, because transport failures do not arrive as the client's own
    // error type.
    outcome.error = std::current_exception();
  }
  return outcome;
}

// Gives no value both for a normal end and for an exception of another type, so comparing the
// result with an expected error fails in either case.
std::optional<Error> aiError(const Outcome& outcome) {
  if (!outcome.error) return std::nullopt;
  try {
    // An exception pointer can be examined only by throwing it again and catching it by type.
    std::rethrow_exception(outcome.error);
  } catch (const Error& error) {
    return error;
  } catch (...) {
    return std::nullopt;
  }
}

// The content goes into the JSON as it is, so quotes and backslashes must already be escaped. The
// blank line at the end closes the event.
std::string sseDelta(const std::string& content) {
  return R"(data: {"choices":[{"delta":{"content":")" + content +
         R"("}}]})"
         "\n\n";
}

// This form has one JSON object per line, and the done flag, not a separate marker, ends the
// answer.
std::string ollamaLine(const std::string& content, bool done = false) {
  return R"({"message":{"role":"assistant","content":")" + content + R"("},"done":)" + (done ? "true" : "false") +
         "}\n";
}

TestHttpReply streamOf(std::vector<std::string> pieces, const char* contentType = "text/event-stream") {
  TestHttpReply reply;
  reply.headers = {{"Content-Type", contentType}};
  for (auto& piece : pieces) reply.chunks.push_back({std::move(piece), 0ms});
  return reply;
}

class TarnAIStreamingNetwork : public ::testing::Test, protected testsupport::AIClientHarness {
 protected:
  TestHttpServer server;

  // The same key is passed for every provider; whether it is sent depends on the provider. A
  // default stop token has no source behind it, so it can never ask for a stop.
  TarnAIStream start(TarnAIProvider provider, const std::string& path, std::stop_token stop = {}) {
    return client.completeStreaming({.systemPrompt = "sys",
                                     .userPrompt = "go",
                                     .config = TarnAIConfig(provider, server.url(path), "m"),
                                     .apiKey = "key",
                                     .stopToken = stop});
  }
};

TEST_F(TarnAIStreamingNetwork, ServerSentEventsSkipFieldsAndStopAtDone) {
  server.on("POST", "/sse",
            streamOf({": keep-alive comment\n", "event: message\n", "retry: 3000\n", "id: 7\n", sseDelta("Hel"),
                      "data: not json at all\n",
                      R"({"choices":[{"delta":{"content":"lo"}}]})"
                      "\n",
                      R"(data: {"choices":[{"delta":{"content":""}}]})"
                      "\n",
                      "data: [DONE]\n\n", sseDelta("after done")}));
  Outcome outcome = drain(start(TarnAIProvider::openAI, "/sse"));
  EXPECT_FALSE(outcome.error);
  // Of the lines sent, the comment, the other fields and the text that is no JSON give nothing. A
  // bare JSON line without the data prefix still counts, which is where "lo" comes from. Empty
  // content gives no piece, and what follows the done marker is dropped.
  EXPECT_EQ(outcome.pieces, (std::vector<std::string>{"Hel", "lo"}));

  auto request = server.requests().at(0);
  EXPECT_EQ(request.header("Accept"), "text/event-stream");
  EXPECT_EQ(request.header("Authorization"), "Bearer key");
  EXPECT_EQ(platform::Json::parse(request.body)["stream"], true);
}

TEST_F(TarnAIStreamingNetwork, PieceShapesOfTheFirstChoice) {
  server.on("POST", "/shapes",
            streamOf({R"(data: {"choices":[{"delta":{"content":[{"text":"a"},{"x":1},{"text":"b"}]}}]})"
                      "\n",
                      R"(data: {"choices":[{"delta":{"content":[{"x":1}]},"text":"skipped"}]})"
                      "\n",
                      R"(data: {"choices":[{"message":{"content":" m "}}]})"
                      "\n",
                      R"(data: {"choices":[{"text":"t"}]})"
                      "\n",
                      R"(data: {"choices":[]})"
                      "\n",
                      "data: {\"choices\":[{\"delta\":{\"content\":\"  spaced\\n\"}}]}\r\n"}));
  Outcome outcome = drain(start(TarnAIProvider::openAI, "/shapes"));
  // The text parts of a list are joined, so "a" and "b" become "ab" and the part without text is
  // passed over. In the second line the delta's content is a list without text, and the choice's
  // own text is not used in its place. Spaces and the escaped line break inside the content stay,
  // while the line ending of the last line does not become part of the piece.
  EXPECT_EQ(outcome.pieces, (std::vector<std::string>{"ab", " m ", "t", "  spaced\n"}));
}

TEST_F(TarnAIStreamingNetwork, OllamaLinesAfterDoneAreIgnored) {
  server.on("POST", "/api/chat",
            streamOf({ollamaLine("one"), ollamaLine(""), ollamaLine(" two", true), ollamaLine("three"),
                      ollamaLine("four", true)},
                     "application/x-ndjson"));
  Outcome outcome = drain(start(TarnAIProvider::ollamaLocal, "/api/chat"));
  EXPECT_FALSE(outcome.error);
  // The line that is marked done still delivers its own " two"; reading ends after it. The empty
  // content before it gives no piece.
  EXPECT_EQ(outcome.pieces, (std::vector<std::string>{"one", " two"}));
  auto request = server.requests().at(0);
  EXPECT_EQ(request.headerCount("Accept"), 0u);
  // A key was passed to the request, yet this provider does not send it.
  EXPECT_EQ(request.headerCount("Authorization"), 0u);
  EXPECT_EQ(platform::Json::parse(request.body)["stream"], true);
}

TEST_F(TarnAIStreamingNetwork, OllamaResponseKeyAndALastLineWithoutBreak) {
  server.on("POST", "/api/generate",
            streamOf({R"({"response":"r1","done":false})"
                      "\n",
                      "garbage\n", R"({"response":"r2"})"},
                     "application/x-ndjson"));
  // The unreadable line in between is skipped, and the last line counts although the body ends
  // without a line break.
  EXPECT_EQ(drain(start(TarnAIProvider::ollamaLocal, "/api/generate")).pieces, (std::vector<std::string>{"r1", "r2"}));
}

TEST_F(TarnAIStreamingNetwork, GatewayBalanceFromHeadersIsReplacedByALaterChunkAndDeliveredOnce) {
  TestHttpReply reply =
      streamOf({sseDelta("a"),
                R"(data: {"choices":[{"delta":{"content":"b"}}],"tarnhouse_billing":{"available_usd":4.9}})"
                "\n",
                R"(data: {"choices":[],"tarnhouse_billing":{"available_usd":"4.8"}})"
                "\n",
                "data: [DONE]\n"});
  reply.headers.push_back({"X-Tarnhold-Available-Usd", "5"});
  reply.headers.push_back({"X-Tarnhold-Credits-Available", "5000"});
  server.on("POST", "/gw", reply);
  Outcome outcome = drain(start(TarnAIProvider::tarnHouseCredits, "/gw"));
  EXPECT_EQ(outcome.pieces, (std::vector<std::string>{"a", "b"}));
  // The headers give 5 dollars and 5000 credits. The chunks then set the dollars to 4.9 and to
  // 4.8, the latter sent as a string, and say nothing of credits, so the 5000 from the header
  // remains.
  EXPECT_EQ(balances, (std::vector<TarnBillingBalance>{{4.8, 5000.0}}));
  auto request = server.requests().at(0);
  EXPECT_EQ(request.header("X-Tarnhold-App"), TarnCreditsAccountManager::currentAppHeader());
}

TEST_F(TarnAIStreamingNetwork, OtherProvidersNeverDeliverABalance) {
  TestHttpReply reply = streamOf({R"(data: {"choices":[],"tarnhouse_billing":{"available_usd":1}})"
                                  "\n"});
  // Both sources of a balance are present, so the provider is what decides that none is delivered.
  reply.headers.push_back({"X-Tarnhold-Available-Usd", "5"});
  server.on("POST", "/o", reply);
  drain(start(TarnAIProvider::openAI, "/o"));
  EXPECT_TRUE(balances.empty());
}

TEST_F(TarnAIStreamingNetwork, UnsuccessfulRepliesEndWithTheMappedError) {
  server.on("POST", "/402", TestHttpReply::json(R"({"error":{"code":"app_budget_exceeded","app":"Z"}})", 402));
  server.on("POST", "/401", TestHttpReply::json(R"({"error":{"message":"Invalid token"}})", 401));
  EXPECT_EQ(aiError(drain(start(TarnAIProvider::tarnHouseCredits, "/402"))),
            Error(Error::AppBudgetExceeded{"Z", std::nullopt}));
  EXPECT_EQ(aiError(drain(start(TarnAIProvider::tarnHouseCredits, "/401"))),
            Error(Error::HttpError{401, "Invalid token"}));
  EXPECT_TRUE(balances.empty());
}

TEST_F(TarnAIStreamingNetwork, OnlyTheFirst8192BytesOfAnErrorBodyAreRead) {
  // Read whole, this body is JSON with a message; cut at 8192 bytes it is not JSON.
  std::string body = R"({"message":"from json","pad":")" + std::string(20000, 'x') + R"("})";
  TestHttpReply unauthorized = TestHttpReply::json(body, 401);
  server.on("POST", "/big401", unauthorized);
  auto error = aiError(drain(start(TarnAIProvider::openAI, "/big401")));
  ASSERT_TRUE(error);
  // The cut text no longer parses, so the message is the first 300 bytes of the raw body instead
  // of "from json".
  EXPECT_EQ(error->get<Error::HttpError>()->message, body.substr(0, 300));

  // The budget marker lies past the limit, so only the credit error is seen.
  std::string late = std::string(9000, 'x') + " app_budget_exceeded";
  server.on("POST", "/big402", TestHttpReply{.status = 402, .headers = {}, .body = late});
  EXPECT_EQ(aiError(drain(start(TarnAIProvider::tarnHouseCredits, "/big402"))), Error(Error::InsufficientCredits{}));
}

TEST_F(TarnAIStreamingNetwork, RequestErrorsEndTheStreamBeforeAnyTraffic) {
  // The call itself does not throw; the error comes out at the first read, as with errors from the
  // server.
  TarnAIStream stream = client.completeStreaming({.config = TarnAIConfig(TarnAIProvider::openAI, server.url("/x"))});
  EXPECT_EQ(aiError(drain(std::move(stream))), Error(Error::MissingAPIKey{}));
  // This provider needs no key, so the check of the address is reached.
  TarnAIStream bad = client.completeStreaming({.config = TarnAIConfig(TarnAIProvider::ollamaLocal, "not a url")});
  EXPECT_EQ(aiError(drain(std::move(bad))), Error(Error::InvalidEndpoint{}));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TarnAIStreamingNetwork, TransportFailuresEndTheStreamWithThatError) {
  TarnAIStream stream =
      client.completeStreaming({.config = TarnAIConfig(TarnAIProvider::ollamaLocal, "http://127.0.0.1:1/api/chat")});
  Outcome outcome = drain(std::move(stream));
  // Stops the test here if there is no error, because rethrowing a null exception pointer is
  // undefined.
  ASSERT_TRUE(outcome.error);
  EXPECT_THROW(std::rethrow_exception(outcome.error), platform::HttpError);
}

TEST_F(TarnAIStreamingNetwork, DroppingAHeldStreamAfterTheFirstPieceCancelsItAtOnce) {
  TestHttpReply held = streamOf({sseDelta("first")});
  // The connection stays open after the first chunk, so the stream would not end unless the client
  // ends it.
  held.holdOpen = true;
  server.on("POST", "/held", held);
  // Declared outside the block so that the time spent in the stream's destructor is included.
  Clock::time_point stoppedAt;
  {
    TarnAIStream stream = start(TarnAIProvider::tarnHouseCredits, "/held");
    EXPECT_EQ(stream.next(), "first");
    stoppedAt = Clock::now();
  }  // leaving the scope cancels the request and waits for it
  EXPECT_LT(Clock::now() - stoppedAt, 500ms);
  EXPECT_TRUE(server.waitForClientClosed(1, 2s));
  EXPECT_TRUE(balances.empty());
}

TEST_F(TarnAIStreamingNetwork, CancellingEndsTheStreamNormally) {
  TestHttpReply held = streamOf({ollamaLine("first")}, "application/x-ndjson");
  held.holdOpen = true;
  server.on("POST", "/held", held);
  // One pass cancels through the stream, the other through the caller's stop token; both must give
  // the same ending.
  for (bool throughCaller : {false, true}) {
    std::stop_source caller;
    TarnAIStream stream = start(TarnAIProvider::ollamaLocal, "/held", caller.get_token());
    EXPECT_EQ(stream.next(), "first");
    auto stoppedAt = Clock::now();
    if (throughCaller) caller.request_stop();
    else stream.cancel();
    EXPECT_EQ(stream.next(), std::nullopt) << "a cancelled stream ends without an error";
    EXPECT_LT(Clock::now() - stoppedAt, 500ms);
  }
  // Each pass opened a connection of its own, hence two closings.
  EXPECT_TRUE(server.waitForClientClosed(2, 2s));
}

TEST_F(TarnAIStreamingNetwork, PiecesAreBufferedUntilRead) {
  std::vector<std::string> chunks;
  for (int i = 0; i < 50; ++i) chunks.push_back(sseDelta("p" + std::to_string(i)));
  server.on("POST", "/many", streamOf(chunks));
  TarnAIStream stream = start(TarnAIProvider::openAI, "/many");
  // The client leaves once the whole reply is in: only then does reading start.
  ASSERT_TRUE(server.waitForClientClosed(1, 5s));
  Outcome outcome = drain(std::move(stream));
  // Asserted before the last piece is read, since back() on an empty vector is undefined.
  ASSERT_EQ(outcome.pieces.size(), 50u);
  EXPECT_EQ(outcome.pieces.back(), "p49");
}

}  // namespace
