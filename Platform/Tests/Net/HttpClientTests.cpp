/*
 * Runs the HTTP client against servers on the loopback address, and checks the URL, line-splitting
 * and header helpers without a network. The usual test registers replies by method and path, makes
 * a call, then compares both the response and the requests the server recorded. Those records add
 * up within a test, so later counts and indexes include earlier calls. Failed calls are reduced to
 * their HttpError kind by errorKindOf. Tests that measure time use the steady clock and keep their
 * bounds well away from the delays they tell apart.
 */
#include "Platform/Net/HttpClient.hpp"

#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;
using testsupport::IsolatedHome;
using testsupport::TestHttpChunk;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;

namespace {

using Clock = std::chrono::steady_clock;

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind lets the kernel choose a free one, which getsockname then reads
  // back. The socket never listens and is closed before the return, so a connection to that port
  // is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Exceptions of other types pass through. A call that does not throw records a failure here and
// still returns a kind, so that the caller's comparison can go on.
HttpError::Kind errorKindOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const HttpError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no HttpError thrown";
  return HttpError::Kind::other;
}

// ---- line splitting -----------------------------------------------------------------

TEST(HttpLineSplitterTest, SplitsAtEveryKindOfLineBreakAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\r\nb\r\n"}, {"a", "b"}},
      {{"a\r", "\nb"}, {"a", "b"}},        // "\r\n" split between two pieces
      {{"a\rb\r"}, {"a", "b"}},            // a lone "\r" ends a line
      {{"ab", "c\n", "d"}, {"abc", "d"}},  // a last line without a break still counts
      {{"\n\n"}, {"", ""}},                // empty lines are lines
      {{"x\r\n\r\ny"}, {"x", "", "y"}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    // A new splitter for each case, as it carries an unfinished line, or a "\r" that may be half
    // of "\r\n", from one feed to the next.
    HttpLineSplitter splitter;
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) {
      // Copies the line, since the view need not stay valid after the callback returns.
      lines.emplace_back(line);
      return true;
    };
    for (const auto& piece : c.pieces) splitter.feed(piece, collect);
    // Hands out a last line that has no break: for "ab", "c\n", "d" the feeds give "abc" and this
    // gives "d". With nothing left over, as after an empty piece, it adds no line.
    splitter.finish(collect);
    EXPECT_EQ(lines, c.lines) << "first piece: " << c.pieces.front();
  }
}

TEST(HttpLineSplitterTest, StopsWhenTheCallbackSaysSo) {
  HttpLineSplitter splitter;
  std::vector<std::string> lines;
  bool more = splitter.feed("one\ntwo\nthree\n", [&](std::string_view line) {
    lines.emplace_back(line);
    // True after "one" (1 < 2) and false after "two", so "three" is not handed out although it was
    // in the same piece, and feed reports the stop by returning false.
    return lines.size() < 2;
  });
  EXPECT_FALSE(more);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST(HttpURLTest, AcceptsOnlyAbsoluteURLsWithoutSpaces) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (auto [text, valid] : std::vector<Case>{{"http://127.0.0.1:11434/api/chat", true},
                                              {"https://api.example.com/v1/chat/completions", true},
                                              {"", false},
                                              {"not a url", false},
                                              {"http://exa mple.com/", false},
                                              {"http:// example.com", false},
                                              {"/relative/path", false},
                                              {"http://", false}}) {
    EXPECT_EQ(isValidURL(text), valid) << text;
  }
  EXPECT_EQ(urlHost("https://portal.example.com/en/credits"), "portal.example.com");
  EXPECT_EQ(urlHost("nonsense"), std::nullopt);
}

TEST(HttpURLTest, OriginsCompareSchemeHostAndPort) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"http://a.example/x", "http://a.example:80/y?z", true},
      {"HTTPS://A.example/", "https://a.example:443/", true},
      {"http://a.example/", "https://a.example/", false},
      {"http://a.example/", "http://b.example/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
      {"http://127.0.0.1:8080/", "http://localhost:8080/", false},
      {"http://a.example/", "not a url", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(sameOrigin(a, b), same) << a << " " << b;
}

TEST(HttpResponseHeadTest, FindsHeadersWithoutRegardToCaseAndJoinsRepeats) {
  HttpResponseHead head;
  head.headers = {{"X-Count", "1"}, {"content-type", "text/plain"}, {"x-count", "2"}};
  EXPECT_EQ(head.header("Content-Type"), "text/plain");
  // Repeated headers are joined with a comma and a space in the order they came, so "1" and "2"
  // give "1, 2" whatever the case of their names.
  EXPECT_EQ(head.header("X-COUNT"), "1, 2");
  EXPECT_EQ(head.header("Missing"), std::nullopt);
}

// ---- against a real server ---------------------------------------------------------------

class HttpClientNetwork : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so routes and records do not leak between
  // tests. Members are destroyed in reverse order: the client goes before the server it talks to,
  // and the home outlives both.
  IsolatedHome home;
  TestHttpServer server;
  HttpClient client;
};

TEST_F(HttpClientNetwork, SendsExactlyTheGivenHeadersAndBody) {
  server.on("POST", "/echo", TestHttpReply::json(R"({"ok":true})"));
  // Past curl's threshold for "Expect: 100-continue", which must not be added.
  const std::string body(2 * 1024 * 1024, 'x');
  // An empty value must still be sent. libcurl takes a plain "Name:" with nothing after it as an
  // order to leave the header out, so the client has to treat this case apart.
  HttpRequest request{.method = "POST",
                      .url = server.url("/echo?q=1"),
                      .headers = {{"X-First", "1"}, {"Authorization", "Bearer abc"}, {"X-Empty", ""}},
                      .body = body,
                      .timeouts = {}};
  HttpResponse response = client.send(request);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, R"({"ok":true})");
  EXPECT_EQ(response.header("content-type"), "application/json");

  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1u);
  const auto& r = recorded[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/echo?q=1");
  EXPECT_EQ(r.body.size(), body.size());
  EXPECT_TRUE(r.body == body);
  const std::string port = std::to_string(server.port());
  // Comparing the whole head proves the order of the headers as well as the absence of extra ones.
  // Host and Content-Length are the two the caller did not give, and 2097152 is the 2 * 1024 *
  // 1024 bytes of the body.
  const std::string expectedHead =
      "POST /echo?q=1 HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
      port +
      "\r\n"
      "X-First: 1\r\n"
      "Authorization: Bearer abc\r\n"
      "X-Empty:\r\n"
      "Content-Length: 2097152\r\n"
      "\r\n";
  ASSERT_GE(r.raw.size(), expectedHead.size());
  EXPECT_EQ(r.raw.substr(0, expectedHead.size()), expectedHead);
  // EXPECT_TRUE prints no operands, where EXPECT_EQ would put two strings of 2 MiB into the log on
  // a mismatch.
  EXPECT_TRUE(r.raw == expectedHead + body);
  EXPECT_EQ(r.headerCount("Accept"), 0u);
  EXPECT_EQ(r.headerCount("Expect"), 0u);
  EXPECT_EQ(r.headerCount("Content-Type"), 0u);
  EXPECT_EQ(r.headerCount("User-Agent"), 0u);
}

// Left to itself libcurl adds an Accept header and a form Content-Type to a POST. A count of one
// shows that the caller's headers replace those and do not join them.
TEST_F(HttpClientNetwork, GivenAcceptAndContentTypeAreSentOnce) {
  server.on("POST", "/x", TestHttpReply{});
  client.send({.method = "POST",
               .url = server.url("/x"),
               .headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}},
               .body = "{}",
               .timeouts = {}});
  auto r = server.requests().at(0);
  EXPECT_EQ(r.headerCount("Content-Type"), 1u);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.headerCount("Accept"), 1u);
  EXPECT_EQ(r.header("Accept"), "text/event-stream");
}

TEST_F(HttpClientNetwork, AnUnsuccessfulStatusIsAReplyNotAnError) {
  TestHttpReply reply;
  reply.status = 402;
  reply.headers = {{"X-Reason", "budget"}};
  reply.body = "no money";
  server.on("GET", "/pay", reply);
  // No method is given and the GET route answers, so GET is the default.
  HttpResponse response = client.send({.url = server.url("/pay")});
  EXPECT_EQ(response.statusCode, 402);
  EXPECT_FALSE(response.isSuccess());
  EXPECT_EQ(response.body, "no money");
  EXPECT_EQ(response.header("x-reason"), "budget");
}

// A 307 demands the same method and body again, so the client must still have the body after
// sending it once.
TEST_F(HttpClientNetwork, FollowsRedirectsKeepingThePostBodyFor307) {
  TestHttpReply moved;
  moved.status = 307;
  moved.headers = {{"Location", "/final"}};
  server.on("POST", "/start", moved);
  server.on("POST", "/final", TestHttpReply::json("{}", 201));
  HttpResponse response = client.send({.method = "POST", .url = server.url("/start"), .body = "payload"});
  EXPECT_EQ(response.statusCode, 201);
  // The response carries the URL that finally answered, with the relative Location resolved
  // against the first one.
  EXPECT_EQ(response.url, server.url("/final"));
  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].method, "POST");
  EXPECT_EQ(recorded[1].body, "payload");
}

// The caller's headers (an API key, a token) go only to the origin it named: a
// redirect elsewhere, and every hop after it, goes without them.
TEST_F(HttpClientNetwork, RedirectsToAnotherOriginDropTheCallersHeaders) {
  // A second server on the same address has another port, which is enough to make it another
  // origin. The chain is /away here, /land there, then /home back here.
  TestHttpServer other;
  TestHttpReply away;
  away.status = 302;
  away.headers = {{"Location", other.url("/land")}};
  server.on("GET", "/away", away);
  TestHttpReply back;
  back.status = 307;
  back.headers = {{"Location", server.url("/home")}};
  other.on("GET", "/land", back);
  server.on("GET", "/home", TestHttpReply::json("{}"));
  TestHttpReply near;
  near.status = 301;
  near.headers = {{"Location", "/home"}};
  server.on("GET", "/near", near);

  const std::vector<HttpHeader> secrets = {{"X-Api-Key", "k-123"}, {"Authorization", "Bearer t"}};
  HttpResponse response = client.send({.url = server.url("/away"), .headers = secrets});
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.url, server.url("/home"));
  auto seenByOther = other.requests();
  ASSERT_EQ(seenByOther.size(), 1u);
  EXPECT_FALSE(seenByOther[0].header("X-Api-Key"));
  EXPECT_FALSE(seenByOther[0].header("Authorization"));
  auto seen = server.requests();
  // This server saw /away at index 0, with the headers, and /home at index 1, without them.
  // Returning to the first origin does not bring them back.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("X-Api-Key"), "k-123");
  EXPECT_FALSE(seen[1].header("X-Api-Key")) << "headers came back after leaving the origin";

  // Within the origin they stay.
  client.send({.url = server.url("/near"), .headers = secrets});
  seen = server.requests();
  // The second call adds /near at index 2 and /home at index 3 to the two requests already
  // recorded.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].path, "/home");
  EXPECT_EQ(seen[3].header("X-Api-Key"), "k-123");
  EXPECT_EQ(seen[3].header("Authorization"), "Bearer t");
}

// After a 303 the next request is a GET without the body, so the Content-Type that described the
// body has to go too.
TEST_F(HttpClientNetwork, SeeOtherTurnsAPostIntoAGetAndLoopsEnd) {
  TestHttpReply seeOther;
  seeOther.status = 303;
  seeOther.headers = {{"Location", "/result"}};
  server.on("POST", "/submit", seeOther);
  server.on("GET", "/result", TestHttpReply::json("done"));
  HttpResponse response = client.send(
      {.method = "POST", .url = server.url("/submit"), .headers = {{"Content-Type", "text/plain"}}, .body = "b"});
  EXPECT_EQ(response.body, "done");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_FALSE(seen[1].header("Content-Type"));

  TestHttpReply loop;
  loop.status = 302;
  loop.headers = {{"Location", "/loop"}};
  server.on("GET", "/loop", loop);
  // The limit counts redirects followed, not requests sent, and going past it is an error, not a
  // return of the last reply.
  HttpClient limited({.followRedirects = true, .maxRedirects = 3});
  try {
    limited.send({.url = server.url("/loop")});
    FAIL() << "a redirect loop ended";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::tooManyRedirects);
  }
  // Two requests come from the calls above; the loop adds the first request and the three
  // redirects it may follow, which makes four.
  EXPECT_EQ(server.requests().size(), 2u + 4u);

  HttpClient notFollowing({.followRedirects = false});
  // With following turned off the 302 is an ordinary reply and does not throw.
  EXPECT_EQ(notFollowing.send({.url = server.url("/loop")}).statusCode, 302);
}

TEST_F(HttpClientNetwork, StreamsLinesAsTheyArrive) {
  TestHttpReply reply;
  // The pieces break inside a line, so "sec" and "ond\n" must be joined into "second". "third" has
  // no line break and is handed out when the body ends.
  reply.chunks = {{"first\r\nsec", 0ms}, {"ond\n", 0ms}, {"third", 1000ms}};
  server.on("GET", "/lines", reply);
  std::vector<std::pair<std::string, Clock::time_point>> lines;
  int status = 0;
  auto start = Clock::now();
  HttpResponseHead head =
      client.streamLines({.url = server.url("/lines")}, {.onResponse =
                                                             [&](const HttpResponseHead& h) {
                                                               status = h.statusCode;
                                                               return true;
                                                             },
                                                         .onLine =
                                                             [&](std::string_view line) {
                                                               // Each line is stamped on arrival; the times are
                                                               // what tells streaming apart from a reply collected
                                                               // first and split afterwards.
                                                               lines.emplace_back(std::string(line), Clock::now());
                                                               return true;
                                                             }});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(head.statusCode, 200);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, "first");
  EXPECT_EQ(lines[1].first, "second");
  EXPECT_EQ(lines[2].first, "third");
  // The first lines were handed out before the delayed last chunk was sent.
  EXPECT_LT(lines[1].second - start, 800ms);
  // The bounds lie on both sides of the 1000 ms delay: the second line must come before it and the
  // third after it, less a small allowance.
  EXPECT_GE(lines[2].second - start, 950ms);
}

TEST_F(HttpClientNetwork, ACallbackThatSaysStopEndsAHeldStream) {
  TestHttpReply reply;
  reply.chunks = {{"one\n", 0ms}};
  reply.holdOpen = true;
  server.on("GET", "/held", reply);
  auto start = Clock::now();
  std::vector<std::string> lines;
  // A null onResponse means the head is not reported. Returning false from onLine ends the call
  // normally: an HttpError would leave this test as a failure.
  client.streamLines({.url = server.url("/held")}, {.onResponse = nullptr, .onLine = [&](std::string_view line) {
                                                      lines.emplace_back(line);
                                                      return false;
                                                    }});
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
  // The connection must be closed and not kept for reuse, since the server would hold this reply
  // open with its body unfinished.
  EXPECT_TRUE(server.waitForClientClosed(1, 2s));
}

TEST_F(HttpClientNetwork, AStopEndsAHeldConnectionPromptly) {
  TestHttpReply reply;
  reply.chunks = {{"data: hello\n", 0ms}};
  reply.holdOpen = true;
  server.on("GET", "/held", reply);
  std::stop_source stop;
  std::promise<void> firstLine;
  // The call blocks until it is stopped, so it runs on its own thread while this one requests the
  // stop.
  auto call = std::async(std::launch::async, [&] {
    bool told = false;
    return errorKindOf([&] {
      client.streamLines({.url = server.url("/held")},
                         {.onResponse = nullptr,
                          .onLine =
                              [&](std::string_view) {
                                // A promise takes a value once and a second set_value would throw,
                                // hence the flag.
                                if (!told) firstLine.set_value();
                                told = true;
                                return true;
                              }},
                         stop.get_token());
    });
  });
  // Waiting for the first line makes sure that the stop arrives in the middle of the body and not
  // before the connection exists.
  ASSERT_EQ(firstLine.get_future().wait_for(5s), std::future_status::ready);
  auto stoppedAt = Clock::now();
  stop.request_stop();
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_LT(Clock::now() - stoppedAt, 500ms);  // well inside curl's one-second poll
  EXPECT_EQ(call.get(), HttpError::Kind::cancelled);
  EXPECT_TRUE(server.waitForClientClosed(1, 2s));
}

TEST_F(HttpClientNetwork, AStopBeforeTheReplyEndsTheWait) {
  TestHttpReply reply;
  reply.headDelay = 30s;
  server.on("GET", "/silent", reply);
  std::stop_source stop;
  auto call = std::async(std::launch::async, [&] {
    return errorKindOf([&] { client.send({.url = server.url("/silent")}, stop.get_token()); });
  });
  // Waits until the server has the request, so that the stop finds the client waiting for the
  // head. The 30 s head delay is far beyond the limits here, so a reply cannot be what ends the
  // call.
  ASSERT_TRUE(server.waitForRequests(1, 5s));
  auto stoppedAt = Clock::now();
  stop.request_stop();
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_LT(Clock::now() - stoppedAt, 500ms);  // well inside curl's one-second poll
  EXPECT_EQ(call.get(), HttpError::Kind::cancelled);
}

TEST_F(HttpClientNetwork, AnAlreadyStoppedTokenSendsNothing) {
  server.on("GET", "/x", TestHttpReply{});
  std::stop_source stop;
  stop.request_stop();
  // The token is looked at before a request goes out: the call fails as cancelled and the server's
  // record stays empty.
  EXPECT_EQ(errorKindOf([&] { client.send({.url = server.url("/x")}, stop.get_token()); }), HttpError::Kind::cancelled);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientNetwork, SilenceLongerThanTheIdleLimitTimesOut) {
  TestHttpReply silentHead;
  silentHead.headDelay = 30s;
  server.on("GET", "/silent", silentHead);
  TestHttpReply stalledBody;
  // The first piece comes at once and then nothing for 30 s, so this path tests the limit in the
  // middle of a body, while /silent tests it before the head.
  stalledBody.chunks = {{"a\n", 0ms}, {"b\n", 30s}};
  server.on("GET", "/stalled", stalledBody);
  for (const char* path : {"/silent", "/stalled"}) {
    auto start = Clock::now();
    HttpRequest request{.url = server.url(path)};
    request.timeouts.idle = 300ms;
    EXPECT_EQ(errorKindOf([&] { client.send(request); }), HttpError::Kind::timedOut) << path;
    auto took = Clock::now() - start;
    // The call must neither give up clearly before the 300 ms limit nor wait for the 30 s the
    // server would take.
    EXPECT_GE(took, 280ms) << path;
    EXPECT_LT(took, 2s) << path;
  }
}

TEST_F(HttpClientNetwork, SteadyPiecesKeepASlowReplyAlive) {
  TestHttpReply reply;
  // Eight pieces 500 ms apart take about 4 s, longer than the 3 s idle limit set below. The call
  // succeeds only if arriving bytes restart the clock; a limit on the total time would end it.
  for (int i = 0; i < 8; ++i) reply.chunks.push_back({"x\n", 500ms});
  server.on("GET", "/slow", reply);
  HttpRequest request{.url = server.url("/slow")};
  // Shorter than the whole reply, and six gaps long, so that a loaded machine
  // (a sanitizer build starting many tests at once) that holds up a piece for
  // a second or two does not end the reply.
  request.timeouts.idle = 3000ms;
  EXPECT_EQ(client.send(request).body, "x\nx\nx\nx\nx\nx\nx\nx\n");
}

TEST_F(HttpClientNetwork, TransportFailuresAreTypedErrors) {
  EXPECT_EQ(errorKindOf([&] { client.send({.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/"}); }),
            HttpError::Kind::cannotConnect);
  // A well-formed URL with a scheme that is not HTTP counts as invalid. libcurl can itself support
  // file URLs, so the client must not leave this refusal to it.
  EXPECT_EQ(errorKindOf([&] { client.send({.url = "file:///etc/passwd"}); }), HttpError::Kind::invalidURL);
  EXPECT_EQ(errorKindOf([&] { client.send({.url = "not a url"}); }), HttpError::Kind::invalidURL);
}

// The threads share one client. Each sends its own number and the server echoes it, so a reply
// handed to the wrong caller shows as a wrong number.
TEST_F(HttpClientNetwork, ServesManyThreadsAtOnce) {
  server.on("POST", "/n", [](const testsupport::TestHttpRequest& r) { return TestHttpReply::json(r.body); });
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    calls.push_back(std::async(std::launch::async, [&, i] {
      return client.send({.method = "POST", .url = server.url("/n"), .body = std::to_string(i)}).body;
    }));
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[i].get(), std::to_string(i));
}

}  // namespace

// A body limit keeps the status and headers, hands out no more than the limit and
// says whether the body went on past it, for whole and chunked bodies alike.
TEST_F(HttpClientNetwork, ABodyLimitCutsTheReplyAndKeepsItsHead) {
  const std::string body(100'000, 'b');
  TestHttpReply whole;
  whole.status = 203;
  whole.headers = {{"X-Kept", "yes"}};
  whole.body = body;
  server.on("GET", "/whole", whole);
  // The same status, header and bytes, sent in pieces instead. The break at 40,000 means that the
  // limit of 50,000 falls inside the second piece and the limit of 1 inside the first.
  TestHttpReply chunked = whole;
  chunked.body.clear();
  chunked.chunks = {{body.substr(0, 40'000), 0ms}, {body.substr(40'000), 0ms}};
  server.on("GET", "/chunked", chunked);

  // A limit of 0 means no limit. A body of exactly the limit is complete and not truncated; at
  // 99,999 one byte is lost and the flag is set, so reaching the limit alone does not prove that
  // more followed.
  struct Case {
    std::size_t limit;
    std::size_t kept;
    bool truncated;
  } const cases[] = {{0, 100'000, false}, {100'000, 100'000, false}, {100'001, 100'000, false}, {99'999, 99'999, true},
                     {1, 1, true},        {50'000, 50'000, true}};
  for (const char* path : {"/whole", "/chunked"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(path) + " limit " + std::to_string(c.limit));
      HttpResponse response = client.send({.url = server.url(path), .maxBodyBytes = c.limit});
      EXPECT_EQ(response.statusCode, 203);
      EXPECT_EQ(response.header("X-Kept"), "yes");
      EXPECT_EQ(response.body.size(), c.kept);
      EXPECT_EQ(response.bodyTruncated, c.truncated);

      std::size_t streamed = 0;
      // Streaming must keep to the same limit: the callback is handed exactly the kept bytes, and
      // the flag comes back in the returned head.
      HttpResponseHead head = client.stream({.url = server.url(path), .maxBodyBytes = c.limit},
                                            {.onResponse = nullptr, .onData = [&](std::string_view bytes) {
                                               streamed += bytes.size();
                                               return true;
                                             }});
      EXPECT_EQ(streamed, c.kept);
      EXPECT_EQ(head.bodyTruncated, c.truncated);
      EXPECT_EQ(head.statusCode, 203);
    }
  }
}

// A reply that never ends is cut at the limit and its connection dropped, where
// without a limit the call would read until the server gave up.
TEST_F(HttpClientNetwork, ABodyLimitEndsAnEndlessReply) {
  TestHttpReply endless;
  // 64 pieces of 64 KiB make 4 MiB, and after them the connection stays open. The limit of 256 KiB
  // is filled by the first four pieces.
  endless.chunks.assign(64, {std::string(64 * 1024, 'e'), 0ms});
  endless.holdOpen = true;
  server.on("GET", "/endless", endless);
  HttpResponse response = client.send({.url = server.url("/endless"), .maxBodyBytes = 256 * 1024});
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(response.bodyTruncated);
  EXPECT_EQ(response.body, std::string(256 * 1024, 'e'));
  // Shows that the client closed the connection itself; the server was told to hold it open.
  EXPECT_TRUE(server.waitForClientClosed(1, 5s));
}

TEST(HttpByteLimitTextTest, NamesTheLimitInItsLargestWholeUnit) {
  EXPECT_EQ(byteLimitText(8 * 1024 * 1024), "8 MiB");
  EXPECT_EQ(byteLimitText(64 * 1024), "64 KiB");
  // 1536 KiB is one and a half MiB, so the text falls back to the smaller unit and does not round.
  EXPECT_EQ(byteLimitText(1536 * 1024), "1536 KiB");
  EXPECT_EQ(byteLimitText(100), "100 bytes");
}

// A reply whose header line goes on and on (up to 1 GiB, as fast as it is read):
// the call fails naming the header limit, not as a lack of memory.
TEST(HttpClientHeaderLimit, AHeaderLineLongerThanTheLimitIsNamedAsSuch) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  // Listening before the thread starts lets the kernel queue the client's connection even if
  // accept has not been reached yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::jthread server([listener] {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) return;
    char request[4096];
    // One read is enough here: the request is not examined, and the result is kept just to have a
    // place to go.
    [[maybe_unused]] auto n = ::recv(connection, request, sizeof request, 0);
    // The line is left without its "\r\n", so the pieces of "a" sent next all belong to the same
    // header line.
    std::string head = "HTTP/1.1 200 OK\r\nX-Endless: ";
    ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string piece(64 * 1024, 'a');
    for (std::size_t sent = 0; sent < (std::size_t(1) << 30); sent += piece.size()) {
      // Once the client gives up and closes, sending fails and the loop ends long before 1 GiB.
      // MSG_NOSIGNAL turns that into an error return; without it SIGPIPE could end the whole test
      // process.
      if (::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(connection);
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  try {
    HttpClient().send({.url = url});
    ADD_FAILURE() << "the reply was taken";
  } catch (const HttpError& error) {
    // The text is compared in full, so the 100 KiB it names has to change together with the
    // client's message.
    EXPECT_EQ(std::string(error.what()),
              "The reply has a header line longer than 100 KiB, the most a header line may take; it was not read.");
    EXPECT_EQ(error.kind(), HttpError::Kind::connectionLost);
  }
  // Joined by hand because the thread uses the listener: the jthread destructor would join only at
  // the end of the scope, after the descriptor had been closed.
  server.join();
  ::close(listener);
}
