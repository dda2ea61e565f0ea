/*
 * These tests take the credits sign-in apart from the bottom up: the PKCE text functions, the
 * loopback listener that receives the browser's callback, the manager's blocking browser sign-in,
 * and the store that runs browser and device flows for the interface. The tests play the browser
 * over raw sockets, while a local test server plays the gateway. Waiting code runs on its own
 * thread, so results are read only after a join. The store's state is observed by pumping the main
 * queue until a condition holds. Device polling runs on a fake clock in most tests, so minutes of
 * waiting pass at once.
 */
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Cloud/TarnLoopbackHTTP.hpp"
#include "TarnKit/Cloud/TarnPKCECrypto.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <map>
#include <thread>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::runMainQueueUntil;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;
using Page = TarnLoopbackHTTP::Page;
using CreditsError = TarnCreditsError;

namespace {

// ---- PKCE ----------------------------------------------------------------------------------

TEST(TarnPKCECrypto, MatchesTheExampleOfRFC7636) {
  const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
                                  22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
  // 32 octets are 256 bits, which at six bits a character need 43 characters. The expected text
  // holds '-' and '_' and no '=' padding, so it pins the URL-safe form of base64.
  const std::string verifier = TarnPKCECrypto::base64URL(std::string(reinterpret_cast<const char*>(octets), 32));
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  // The hash is taken over the 43 characters of the verifier, not over the 32 octets behind it.
  EXPECT_EQ(TarnPKCECrypto::sha256Base64URL(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(TarnPKCECrypto, RandomTextsHaveTheirLengthAndAlphabet) {
  // Lengths follow from six bits a character without padding: 32 bytes give 256 / 6, rounded up to
  // 43, and 16 bytes give 128 / 6, rounded up to 22.
  for (auto [bytes, length] : {std::pair{32, 43}, std::pair{16, 22}}) {
    const std::string a = TarnPKCECrypto::randomBase64URL(bytes);
    EXPECT_EQ(a.size(), static_cast<std::size_t>(length));
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << a;
    // Even the shorter text has 128 random bits, so two equal results mean a broken source rather
    // than chance.
    EXPECT_NE(a, TarnPKCECrypto::randomBase64URL(bytes));
  }
}

// ---- a browser on a raw socket ------------------------------------------------------------------

int connectTo(std::uint16_t port) {
  // Close-on-exec keeps the socket out of any program the process starts; an inherited copy would
  // hold the connection open after the test closed its own.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // browse turns this into "<refused>", and sendRaw into an empty answer that did not close
    // cleanly.
    return -1;
  }
  // The caller owns the descriptor and has to close it.
  return fd;
}

// Sends one GET and reads the answer until the server closes the connection.
std::string browse(std::uint16_t port, const std::string& target) {
  int fd = connectTo(port);
  // No HTTP answer can equal this text, so tests compare with it to prove that a port no longer
  // listens.
  if (fd < 0) return "<refused>";
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The end of the answer is the end of the connection; Content-Length is not consulted. A server
  // that kept the connection open would block this loop.
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return answer;
}

const TarnLanguage english = TarnLanguage::en;

// Gives each test its own listener on a free loopback port, the signal that cancels a wait, and
// the state a callback must carry. The test thread acts as the browser while wait() runs the
// accept loop beside it.
class TarnLoopbackNetwork : public ::testing::Test {
 protected:
  // The accept loop is given no language, yet its pages are compared with the English ones, so the
  // environment has to settle it.
  ScopedEnv language{"LANGUAGE", "en"};
  TarnLoopbackListener listener = TarnLoopbackHTTP::bindEphemeralLoopback();
  TarnLoopbackCancelSignal signal;
  const std::string state = "S-123";

  // The accept loop leaves the listening socket open when it returns, which lets some tests run it
  // several times on one listener. Closing it is therefore the fixture's task.
  ~TarnLoopbackNetwork() override { ::close(listener.fd); }

  // Runs the accept loop on a thread while the test plays the browser.
  std::jthread wait(double timeoutSeconds, std::variant<TarnLoopbackCallbackHit, CreditsError>& result) {
    // The thread writes through the reference, so the caller's result must outlive it and may be
    // read only after the join. Destroying the jthread joins it but does not end the loop, since
    // the lambda takes no stop token: only a callback, the time limit or the signal does.
    return std::jthread([this, timeoutSeconds, &result] {
      result = TarnLoopbackHTTP::blockingAcceptLoop(listener.fd, state, timeoutSeconds, signal);
    });
  }
};

TEST_F(TarnLoopbackNetwork, StrayAndForgedRequestsAreAnsweredAndTheWaitGoesOnUntilTheRealCallback) {
  // The variant starts out as an error, so the check for a hit at the end cannot pass unless the
  // loop stored one.
  std::variant<TarnLoopbackCallbackHit, CreditsError> result = CreditsError(CreditsError::SignInCancelled{});
  {
    auto loop = wait(30, result);
    // Any path other than "/" gets an empty 204, with or without a query, and the loop keeps
    // waiting.
    EXPECT_EQ(browse(listener.port, "/favicon.ico"), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(browse(listener.port, "/robots.txt?x=1"), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    // The state is right but there is no code, so this is told apart from a wrong state and still
    // does not end the wait.
    EXPECT_EQ(browse(listener.port, "/?state=S-123"), TarnLoopbackHTTP::pageResponse(Page::missingCode, english));
    // A wrong, absent or empty state is refused for a code and for an error alike. An error needs
    // the right state too, otherwise any stray request could end the sign-in.
    for (const char* forged : {"/?code=x&state=other", "/?code=x", "/?code=x&state=", "/?error=access_denied",
                               "/?error=access_denied&state=wrong"}) {
      EXPECT_EQ(browse(listener.port, forged), TarnLoopbackHTTP::pageResponse(Page::stateMismatch, english)) << forged;
    }
    // "%zz" is no valid percent escape, so the query is rejected as a whole although its state
    // would match.
    EXPECT_EQ(browse(listener.port, "/?code=%zz&state=S-123"),
              TarnLoopbackHTTP::pageResponse(Page::invalidRequest, english));
    // A client that connects and sends nothing is dropped after its time limit.
    const int silent = connectTo(listener.port);
    const auto started = std::chrono::steady_clock::now();
    // This client connects second and may have to queue behind the silent one. The limit checked
    // below allows for that: the silent client's full time plus two seconds.
    int real = connectTo(listener.port);
    // The request line and a blank line are enough; the listener does not insist on a Host header.
    const std::string request = "GET /?code=first&code=%20c-9%20&state=S-123 HTTP/1.1\r\n\r\n";
    ::send(real, request.data(), request.size(), MSG_NOSIGNAL);
    loop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, TarnLoopbackHTTP::connectionTimeLimit + 2s);
    ::close(silent);
    ::close(real);
  }
  ASSERT_TRUE(std::holds_alternative<TarnLoopbackCallbackHit>(result));
  // A hit hands over the browser's socket still open and unanswered, because the right page
  // depends on the redemption that follows. Whoever takes the hit must close it, as the test does
  // here.
  auto& hit = std::get<TarnLoopbackCallbackHit>(result);
  EXPECT_EQ(hit.code, "c-9");  // the last of a repeated code, trimmed
  ::close(hit.clientFD);
}

TEST_F(TarnLoopbackNetwork, AnErrorWithTheRightStateEndsTheWaitWithItsDescription) {
  std::variant<TarnLoopbackCallbackHit, CreditsError> result = CreditsError(CreditsError::SignInCancelled{});
  std::string page;
  {
    // The inner scope joins the loop before result is read below.
    auto loop = wait(30, result);
    page = browse(listener.port, "/?error=access_denied&error_description=%3Cb%3EUser%20said%20no&state=S-123");
  }
  // The description arrives percent-encoded: "%3Cb%3E" decodes to "<b>".
  EXPECT_EQ(page, TarnLoopbackHTTP::pageResponse(Page::declined, english, "<b>User said no"));
  // The line above compares pageResponse with itself, so this one checks separately that the text
  // is escaped for HTML. The error keeps the unescaped text, as it is not markup there.
  EXPECT_NE(page.find("&lt;b&gt;User said no"), std::string::npos);
  EXPECT_EQ(std::get<CreditsError>(result), CreditsError(CreditsError::SignInFailed{"<b>User said no"}));
}

// What a browser gets for raw request bytes: the answer, and whether the server
// ended the connection cleanly (no reset).
struct RawAnswer {
  std::string bytes;
  // Stays false when the connection is refused, so a missing server cannot pass for a clean end.
  bool closedCleanly = false;
};

RawAnswer sendRaw(std::uint16_t port, const std::string& request) {
  RawAnswer answer;
  int fd = connectTo(port);
  if (fd < 0) return answer;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.bytes.append(buffer, static_cast<std::size_t>(got));
  // recv gives 0 after an orderly end and -1 after a reset. TCP sends a reset when a socket is
  // closed with received bytes still unread, so this shows whether the server read the whole
  // request.
  answer.closedCleanly = got == 0;
  ::close(fd);
  return answer;
}

// `before` padded with ASCII so that a two-byte character starts at the 1,024th
// byte of the request, the last of the listener's first read, then `after`.
std::string splitAtTheFirstReadsEnd(const std::string& before, const std::string& after) {
  // `before` may be at most 1,023 bytes long, or the subtraction wraps around. "GET
  // /?state=S-123&note=" has 23 bytes, so 1,000 p's follow; the first byte of the two-byte
  // character then has index 1023 and its second byte opens the next read.
  std::string request = before + std::string(1023 - before.size(), 'p') + "\u00E7\u00E7" + after;
  // Guards the layout itself: if the character moved or were encoded otherwise, the tests would
  // still pass without splitting anything.
  EXPECT_EQ(static_cast<unsigned char>(request[1023]), 0xC3u);
  return request;
}

// A read that ends inside a character, of the request line or of a header (a
// cookie of a local web server holding any text), still gets its answer; and the
// rest of the request is read, so the page is never followed by a reset.
TEST_F(TarnLoopbackNetwork, ACharacterSplitByAReadStillGetsItsPageWithoutAReset) {
  // Over 20,000 bytes of header take many reads beyond the first, so a server that answered after
  // the request line and closed would leave data unread.
  const std::string bigCookie = "Cookie: note=" + std::string(20'000, 'c') + "\u015F\r\n";
  struct Case {
    std::string name;
    std::string request;
    Page expected;
  } const cases[] = {
      {"in the request line",
       splitAtTheFirstReadsEnd("GET /?state=S-123&note=", " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), Page::missingCode},
      {"in a header",
       splitAtTheFirstReadsEnd("GET /?state=S-123 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: n=", "\r\n\r\n"),
       Page::missingCode},
      {"a head far longer than the request line", "GET /?code=x&state=S-1 HTTP/1.1\r\n" + bigCookie + "\r\n",
       Page::stateMismatch},
  };
  std::variant<TarnLoopbackCallbackHit, CreditsError> result = CreditsError(CreditsError::SignInCancelled{});
  // One loop serves all the cases, since none of their pages ends the wait. The long request
  // carries the state S-1, a mere prefix of S-123, which must not match either.
  auto loop = wait(30, result);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RawAnswer answer = sendRaw(listener.port, c.request);
    EXPECT_EQ(answer.bytes, TarnLoopbackHTTP::pageResponse(c.expected, english));
    EXPECT_TRUE(answer.closedCleanly);
  }
  // The real callback, its cookie split the same way, ends the wait.
  int real = connectTo(listener.port);
  const std::string request =
      splitAtTheFirstReadsEnd("GET /?code=c-7&state=S-123 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: n=", "\r\n\r\n");
  ::send(real, request.data(), request.size(), MSG_NOSIGNAL);
  // The loop has to be done before result is read. The client socket is closed only afterwards, so
  // the callback does not vanish while it is being read.
  loop.join();
  ::close(real);
  ASSERT_TRUE(std::holds_alternative<TarnLoopbackCallbackHit>(result));
  EXPECT_EQ(std::get<TarnLoopbackCallbackHit>(result).code, "c-7");
  ::close(std::get<TarnLoopbackCallbackHit>(result).clientFD);
}

TEST_F(TarnLoopbackNetwork, TimeOutAndCancel) {
  std::variant<TarnLoopbackCallbackHit, CreditsError> result = CreditsError(CreditsError::SignInCancelled{});
  auto started = std::chrono::steady_clock::now();
  // Zero, a negative number and NaN are all raised to the floor of one second. NaN needs its own
  // case because every ordering comparison with it is false, so a clamp can let it through.
  for (const double none : {0.0, -5.0, std::nan("")}) {
    started = std::chrono::steady_clock::now();
    wait(none, result).join();  // at least a second, even when asked for none
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s) << none;
    EXPECT_EQ(std::get<CreditsError>(result), CreditsError(CreditsError::SignInTimedOut{})) << none;
  }

  {
    auto loop = wait(60, result);
    // Gives the loop time to settle into its wait, so that the cancel has to wake it rather than
    // be seen on entry.
    std::this_thread::sleep_for(200ms);
    started = std::chrono::steady_clock::now();
    // The cancel comes last because the same signal served the waits above. The closing brace then
    // joins the loop, which puts its wake-up inside the measured time.
    signal.cancel();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // The loop above left a time-out in result, so this value must have been written by the
  // cancelled wait.
  EXPECT_EQ(std::get<CreditsError>(result), CreditsError(CreditsError::SignInCancelled{}));
}

TEST(TarnLoopbackPages, AreOneExactHTTPAnswer) {
  const std::string answer = TarnLoopbackHTTP::pageResponse(Page::success, TarnLanguage::en);
  const std::size_t split = answer.find("\r\n\r\n");
  // Skips the four bytes of the blank line that ends the head.
  const std::string body = answer.substr(split + 4);
  // Content-Length has to count bytes, not characters: the "✓" in the title alone takes three
  // bytes in UTF-8, and a number that is too small would cut off the page's end.
  EXPECT_EQ(answer.substr(0, split), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\nConnection: close");
  EXPECT_TRUE(
      body.starts_with("<!doctype html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>✓ Tarnhouse "
                       "Account Connected</title></head>\n"));
  EXPECT_NE(body.find("<h2 style=\"color:#3ee6a8;margin:0 0 12px 0\">"), std::string::npos);
  // Nine newlines make ten lines, with none after the closing tag.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 9);
  EXPECT_TRUE(body.ends_with("</div>\n</body>\n</html>"));
  EXPECT_TRUE(
      TarnLoopbackHTTP::pageResponse(Page::missingCode, TarnLanguage::tr).starts_with("HTTP/1.1 400 Bad Request\r\n"));
  // Only the visible text follows the language; the status line above stays the same.
  EXPECT_NE(TarnLoopbackHTTP::pageResponse(Page::missingCode, TarnLanguage::tr).find("Yetkilendirme kodu eksik"),
            std::string::npos);
}

// ---- the whole browser sign-in against a test gateway -------------------------------------------------

std::map<std::string, std::string> queryOf(const std::string& address) {
  std::map<std::string, std::string> items;
  // Without a '?' find gives npos, and npos + 1 wraps to 0, so the whole text is decoded. A query
  // that cannot be decoded gives an empty map, a name without a value gives "", and the last of a
  // repeated name wins.
  const auto decoded = platform::decodedQuery(address.substr(address.find('?') + 1));
  if (!decoded) return items;
  for (const auto& item : *decoded) items[item.name] = item.value.value_or("");
  return items;
}

// Runs the manager's blocking sign-in against a test gateway. The manager is declared last because
// it is built from the folder and the gateway, and so it is also destroyed before them.
class TarnBrowserSignInNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv api{"TARNHOUSE_API_URL", std::nullopt};
  ScopedEnv language{"LANGUAGE", "en"};
  TempDir folder;
  TestHttpServer gateway;
  TarnCreditsAccountManager manager{{.accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/")}};

  // Starts the sign-in on a thread; returns the connect page's address.
  std::string start(std::jthread& thread, std::optional<std::string>& token, std::exception_ptr& failure,
                    std::stop_token stop = {}) {
    // The promise is shared and captured by copy, because the sign-in goes on after start() has
    // returned and its locals are gone.
    auto ready = std::make_shared<std::promise<std::string>>();
    auto address = ready->get_future();
    thread = std::jthread([&, ready, stop] {
      try {
        // Blocks this thread until the sign-in succeeds or throws. The doubled slash at the end of
        // portalBase is deliberate: the connect address must come out with a single one.
        token = manager.startOneClickSignIn(
            {.portalBase = "https://portal.test//",
             .openBrowser = false,
             .onConnectURLReady = [ready](const std::string& url) { ready->set_value(url); }},
            stop);
      } catch (...) {
        // An exception that left the thread function would end the process, so it is carried over
        // for the test to examine after joining.
        failure = std::current_exception();
      }
    });
    // Waits for the address, which comes before the callback, so the test can play the browser
    // while the sign-in is still running.
    return address.get();
  }
};

TEST_F(TarnBrowserSignInNetwork, ConnectPageCallbackAndRedemption) {
  gateway.on("POST", "/v1/connect/token", TestHttpReply::json(R"({"access_token":"web-tok"})"));
  std::jthread thread;
  std::optional<std::string> token;
  std::exception_ptr failure;
  const std::string connect = start(thread, token, failure);

  ASSERT_TRUE(connect.starts_with("https://portal.test/baglan?redirect_uri=http://127.0.0.1:")) << connect;
  // Collected in a vector because the map from queryOf would sort the names and lose their order.
  std::vector<std::string> keys;
  const auto items = platform::decodedQuery(connect.substr(connect.find('?') + 1));
  ASSERT_TRUE(items.has_value());
  for (const auto& item : *items) keys.push_back(item.name);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"redirect_uri", "code_challenge", "code_challenge_method", "state", "client"}));
  auto query = queryOf(connect);
  EXPECT_EQ(query["code_challenge_method"], "S256");
  EXPECT_EQ(query["client"], TarnCreditsAccountManager::currentAppHeader());
  // 22 characters are 16 random bytes in unpadded base64url.
  EXPECT_EQ(query["state"].size(), 22u);
  const auto port = static_cast<std::uint16_t>(std::stoi(query["redirect_uri"].substr(17)));

  const std::string page = browse(port, "/?code=the-code&state=" + query["state"]);
  EXPECT_EQ(page, TarnLoopbackHTTP::pageResponse(Page::success, english));
  // token and failure are written by the sign-in's thread and may be read only after this.
  thread.join();
  ASSERT_FALSE(failure);
  EXPECT_EQ(token, "web-tok");
  EXPECT_EQ(manager.savedToken(), "web-tok");
  // The gateway received the verifier whose S256 transform was the challenge.
  const Json redeemed = Json::parse(gateway.requests().at(0).body);
  EXPECT_EQ(redeemed["code"], "the-code");
  EXPECT_EQ(TarnPKCECrypto::sha256Base64URL(redeemed["code_verifier"].get<std::string>()), query["code_challenge"]);
  EXPECT_EQ(browse(port, "/"), "<refused>");  // nothing is left listening
}

TEST_F(TarnBrowserSignInNetwork, ARefusedCodeShowsTheFailurePageAndStoresNothing) {
  gateway.on("POST", "/v1/connect/token", TestHttpReply::json(R"({"error":"invalid_grant"})", 400));
  std::jthread thread;
  std::optional<std::string> token;
  std::exception_ptr failure;
  auto query = queryOf(start(thread, token, failure));
  const auto port = static_cast<std::uint16_t>(std::stoi(query["redirect_uri"].substr(17)));
  // The failure page shows that the browser is answered only after the gateway has judged the
  // code.
  EXPECT_EQ(browse(port, "/?code=c&state=" + query["state"]), TarnLoopbackHTTP::pageResponse(Page::failure, english));
  thread.join();
  ASSERT_TRUE(failure);
  try {
    // Rethrowing is the way to reach the typed error inside an exception_ptr; any other type would
    // escape the catch and fail the test.
    std::rethrow_exception(failure);
  } catch (const CreditsError& error) {
    EXPECT_EQ(error, CreditsError(CreditsError::ServerError{400, R"({"error":"invalid_grant"})"}));
  }
  EXPECT_EQ(manager.savedToken(), std::nullopt);
}

TEST_F(TarnBrowserSignInNetwork, AStopEndsTheWaitAndFreesThePort) {
  std::stop_source stop;
  std::jthread thread;
  std::optional<std::string> token;
  std::exception_ptr failure;
  auto query = queryOf(start(thread, token, failure, stop.get_token()));
  const auto port = static_cast<std::uint16_t>(std::stoi(query["redirect_uri"].substr(17)));
  const auto started = std::chrono::steady_clock::now();
  // start() has already returned the address, so the sign-in is past its set-up and the stop meets
  // it at the callback stage.
  stop.request_stop();
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), CreditsError);
  EXPECT_EQ(browse(port, "/"), "<refused>");
}

TEST_F(TarnBrowserSignInNetwork, APortalThatIsNotAWebAddressIsRefused) {
  for (const char* portal : {"javascript:alert(1)", "file:///tmp", ""}) {
    try {
      // Runs on the test's own thread: the address must be refused before any waiting starts, as
      // no browser would ever call back here.
      manager.startOneClickSignIn({.portalBase = portal, .openBrowser = false});
      ADD_FAILURE() << portal;
    } catch (const CreditsError& error) {
      EXPECT_EQ(error, CreditsError(CreditsError::InvalidGatewayURL{})) << portal;
    }
  }
}

// ---- the store's flows -------------------------------------------------------------------------------

TEST_F(TarnLoopbackNetwork, EndlessAndHugeTimeOutsWaitForTheCallback) {
  // 1e10 seconds are 1e19 nanoseconds, more than the 9.2e18 a signed 64-bit count can hold, and
  // 1e300 fits no integer type. A careless conversion would yield a deadline in the past and an
  // immediate time-out.
  for (const double endless : {std::numeric_limits<double>::infinity(), 1e10, 1e300}) {
    std::variant<TarnLoopbackCallbackHit, CreditsError> result = CreditsError(CreditsError::SignInCancelled{});
    // Connects before the loop runs; the listening socket's backlog holds the connection until it
    // is accepted.
    const int browser = connectTo(listener.port);
    {
      auto loop = wait(endless, result);
      const std::string request = "GET /?code=c-1&state=S-123 HTTP/1.1\r\n\r\n";
      ::send(browser, request.data(), request.size(), MSG_NOSIGNAL);
    }
    ::close(browser);
    ASSERT_TRUE(std::holds_alternative<TarnLoopbackCallbackHit>(result)) << endless;
    EXPECT_EQ(std::get<TarnLoopbackCallbackHit>(result).code, "c-1");
    ::close(std::get<TarnLoopbackCallbackHit>(result).clientFD);
  }
}

const char* signedInProfileJSON = R"({"email":"a@b.test","available_micros":5000000})";
// Lists no models at all, which is enough for the refresh that follows a sign-in to succeed.
const char* noModelsJSON = R"({"credit_unit_micros":1000,"aliases":[],"providers":[]})";

// Builds the gateway's answer to a device start; both times are in seconds. Tests vary `complete`
// to see which of the two addresses is opened.
std::string deviceStart(std::int64_t expiresIn, std::int64_t interval,
                        const std::string& complete = "https://portal.test/d?c=AB") {
  return Json{{"device_code", "dc"},
              {"user_code", "AB-CD"},
              {"verification_uri", "https://portal.test/d"},
              {"verification_uri_complete", complete},
              {"expires_in", expiresIn},
              {"interval", interval}}
      .dump();
}

// A clock that only moves when the flow sleeps.
struct FakeClock {
  // Guards both fields below, as a flow may sleep on another thread while the test reads them.
  std::mutex mutex;
  platform::Date now = platform::now();
  std::vector<std::chrono::milliseconds> sleeps;
};

// Drives a store whose browser, clock and sleep are replaced, with a real manager talking to a
// test gateway. Tests start a flow, let settled() pump the main queue, then compare the recorded
// sleeps and opened addresses with the store's state.
class TarnSignInFlowNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv api{"TARNHOUSE_API_URL", std::nullopt};
  ScopedEnv language{"LANGUAGE", "en"};
  TempDir folder;
  TestHttpServer gateway;
  // The test keeps its own share of the manager to see what was really saved, apart from what the
  // store reports.
  std::shared_ptr<TarnCreditsAccountManager> manager = std::make_shared<TarnCreditsAccountManager>(
      TarnCreditsAccountManagerOptions{.accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/")});
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::vector<std::string> opened;
  // The time functions capture the shared clock by value, so it lives as long as the store may
  // call them. opened is reached through `this` and is therefore declared before the store.
  std::shared_ptr<TarnCreditsAccountStore> store =
      TarnCreditsAccountStore::create({.manager = manager,
                                       .openURL =
                                           [this](const std::string& address) {
                                             opened.push_back(address);
                                             return true;
                                           },
                                       .now =
                                           [clock = clock] {
                                             std::lock_guard lock(clock->mutex);
                                             return clock->now;
                                           },
                                       .sleep =
                                           [clock = clock](std::chrono::milliseconds duration, std::stop_token stop) {
                                             std::lock_guard lock(clock->mutex);
                                             clock->sleeps.push_back(duration);
                                             // Moving the clock by the slept time lets deadlines
                                             // expire without real waiting.
                                             clock->now += duration;
                                             // False tells the flow that its sleep was cut short
                                             // by a cancel.
                                             return !stop.stop_requested();
                                           }});

  // A successful sign-in goes on to load the profile and the models, so every test needs these two
  // answers; a test may register its own in their place.
  void SetUp() override {
    gateway.on("GET", "/v1/me", TestHttpReply::json(signedInProfileJSON));
    gateway.on("GET", "/v1/ai/models", TestHttpReply::json(noModelsJSON));
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard lock(clock->mutex);
    return clock->sleeps;
  }
  // Both flags have to fall, because the refresh still runs once the sign-in itself is over. False
  // means the wait ran out first.
  bool settled() {
    return runMainQueueUntil([&] { return !*store->isSigningIn && !*store->isRefreshing; });
  }
};

TEST_F(TarnSignInFlowNetwork, DeviceFlowSlowsDownThenIsApproved) {
  gateway.on("POST", "/v1/device/code", TestHttpReply::json(deviceStart(600, 5)));
  // Atomic because the handler may be called on a thread of the test server.
  std::atomic<int> polls = 0;
  gateway.on("POST", "/v1/device/token", [&](const testsupport::TestHttpRequest&) {
    return ++polls <= 3 ? TestHttpReply::json(R"({"error":"slow_down"})", 400)
                        : TestHttpReply::json(R"({"access_token":"dev-tok"})");
  });
  store->startDeviceSignIn();
  EXPECT_TRUE(*store->isSigningIn);
  // The second condition ends the wait early when the flow fails before showing its code.
  ASSERT_TRUE(runMainQueueUntil([&] { return store->pendingDeviceSignIn->has_value() || !*store->isSigningIn; }));
  EXPECT_EQ((*store->pendingDeviceSignIn)->userCode, "AB-CD");
  ASSERT_TRUE(settled());
  // A sleep precedes each poll, and each slow_down adds three seconds to the interval: 5, then 8,
  // 11 and 14 before the fourth poll, which brings the token.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{5s, 8s, 11s, 14s}));
  EXPECT_EQ(opened, std::vector<std::string>{"https://portal.test/d?c=AB"});
  EXPECT_TRUE(*store->isSignedIn);
  EXPECT_FALSE(store->pendingDeviceSignIn->has_value());
  EXPECT_EQ(*store->lastError, std::nullopt);
  EXPECT_EQ(manager->savedToken(), "dev-tok");
}

TEST_F(TarnSignInFlowNetwork, DevicePollingIntervalAndDeadlineHaveTheirFloors) {
  // Both numbers lie below the floors: the interval of 1 s is raised to 3 s and the lifetime of 30
  // s to 60 s, hence 60 / 3 = 20 sleeps. Unraised, the lifetime would have allowed only ten.
  gateway.on("POST", "/v1/device/code", TestHttpReply::json(deviceStart(30, 1, "javascript:alert(1)")));
  gateway.on("POST", "/v1/device/token", TestHttpReply::json(R"({"error":"authorization_pending"})", 400));
  store->startDeviceSignIn();
  ASSERT_TRUE(settled());
  EXPECT_EQ(sleeps(), std::vector<std::chrono::milliseconds>(20, 3s));  // every 3 s for 60 s
  EXPECT_EQ(*store->lastError, "Device approval code expired.");
  // The complete address was no web page: the plain one opened instead.
  EXPECT_EQ(opened, std::vector<std::string>{"https://portal.test/d"});
  EXPECT_FALSE(*store->isSignedIn);
}

TEST_F(TarnSignInFlowNetwork, HugeDeviceTimesFromTheGatewayAreLongNotPast) {
  // Adding the largest 64-bit number of seconds to the current time would overflow and land in the
  // past. The interval, 1e10 seconds, overflows as well once it is counted in nanoseconds.
  gateway.on("POST", "/v1/device/code",
             TestHttpReply::json(deviceStart(std::numeric_limits<std::int64_t>::max(), 10'000'000'000)));
  gateway.on("POST", "/v1/device/token", TestHttpReply::json(R"({"access_token":"dev-tok"})"));
  store->startDeviceSignIn();
  ASSERT_TRUE(settled());
  // The interval is cut to the longest limit, and the poll after that one sleep still takes place
  // and brings the token.
  EXPECT_EQ(sleeps(), std::vector<std::chrono::milliseconds>{TarnDeadline::longestLimit});
  EXPECT_EQ(*store->lastError, std::nullopt);
  EXPECT_EQ(manager->savedToken(), "dev-tok");
}

TEST_F(TarnSignInFlowNetwork, DeviceDenialAndStartFailureAreShown) {
  gateway.on("POST", "/v1/device/code", TestHttpReply::json(deviceStart(600, 5, "file:///etc")));
  gateway.on("POST", "/v1/device/token", TestHttpReply::json(R"({"error":"access_denied"})", 400));
  store->startDeviceSignIn();
  ASSERT_TRUE(settled());
  EXPECT_EQ(*store->lastError, "Device connection was denied.");

  // Replaces the earlier answer, so the same store now fails at the very start of the flow.
  gateway.on("POST", "/v1/device/code", TestHttpReply{.status = 503, .body = "busy"});
  store->startDeviceSignIn();
  ASSERT_TRUE(settled());
  // A failure without a message of its own is shown with its status and body; the denial above has
  // a fixed text instead.
  EXPECT_EQ(*store->lastError, "HTTP 503: busy");
}

TEST_F(TarnSignInFlowNetwork, ACancelledFlowsLateEndLeavesItsSuccessorAlone) {
  // The device flow's first sleep holds until released, whatever the cancel.
  std::promise<void> release;
  // Shared, because the sleep function is copied into the store and may wait on it more than once.
  std::shared_future<void> released = release.get_future().share();
  auto holdingStore = TarnCreditsAccountStore::create({.manager = manager,
                                                       .openURL = [](const std::string&) { return true; },
                                                       .sleep =
                                                           [released](std::chrono::milliseconds, std::stop_token stop) {
                                                             // Ignores the stop on purpose, which keeps the
                                                             // cancelled flow alive until the test lets it go.
                                                             released.wait();
                                                             return !stop.stop_requested();
                                                           }});
  gateway.on("POST", "/v1/device/code", TestHttpReply::json(deviceStart(600, 5)));
  holdingStore->startDeviceSignIn();
  ASSERT_TRUE(runMainQueueUntil([&] { return holdingStore->pendingDeviceSignIn->has_value(); }));

  holdingStore->startOneClickSignIn();  // cancels the device flow
  EXPECT_FALSE(holdingStore->pendingDeviceSignIn->has_value());
  // The new flow must have published its own state before the old one is released, or there would
  // be nothing for a late end to overwrite.
  ASSERT_TRUE(runMainQueueUntil([&] { return holdingStore->pendingConnectURL->has_value(); }));
  release.set_value();
  // The condition never holds, so the queue is pumped for the full half second and its result does
  // not matter. Without this, the old flow's last updates might not have arrived before the
  // checks.
  runMainQueueUntil([] { return false; }, 500ms);  // the device flow winds down meanwhile
  EXPECT_TRUE(*holdingStore->isSigningIn);
  EXPECT_TRUE(holdingStore->pendingConnectURL->has_value());
  EXPECT_TRUE(holdingStore->hasActiveSignInTask());
  EXPECT_EQ(*holdingStore->lastError, std::nullopt);

  // Ends the browser flow, which would otherwise go on waiting for a callback that never comes.
  holdingStore->cancelPendingSignIn();
  EXPECT_FALSE(*holdingStore->isSigningIn);
}

TEST_F(TarnSignInFlowNetwork, BrowserFlowThroughTheStoreAndATwiceStartedOne) {
  gateway.on("POST", "/v1/connect/token", TestHttpReply::json(R"({"access_token":"web-tok"})"));
  store->startOneClickSignIn();
  ASSERT_TRUE(runMainQueueUntil([&] { return store->pendingConnectURL->has_value(); }));
  // The first star reads the observed value, the second the address inside its optional.
  const auto firstPort =
      static_cast<std::uint16_t>(std::stoi(queryOf(**store->pendingConnectURL)["redirect_uri"].substr(17)));
  store->startOneClickSignIn();
  // The old address is gone as soon as the restart returns, so the wait below can only see the
  // second flow's address.
  EXPECT_FALSE(store->pendingConnectURL->has_value());
  ASSERT_TRUE(runMainQueueUntil([&] { return store->pendingConnectURL->has_value(); }));
  auto query = queryOf(**store->pendingConnectURL);
  const auto port = static_cast<std::uint16_t>(std::stoi(query["redirect_uri"].substr(17)));
  // Asked repeatedly because the first flow closes its listener on its own time after being
  // cancelled.
  ASSERT_TRUE(runMainQueueUntil([&] { return browse(firstPort, "/") == "<refused>"; }, 3s));  // one listener left
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened.back(), **store->pendingConnectURL);

  std::string page;
  // browse blocks until the page arrives, while this thread has to pump the main queue, so the
  // browser gets a thread of its own. page may be read only after its join.
  std::jthread browser([&] { page = browse(port, "/?code=c&state=" + query["state"]); });
  ASSERT_TRUE(settled());
  browser.join();
  EXPECT_EQ(page, TarnLoopbackHTTP::pageResponse(Page::success, english));
  EXPECT_TRUE(*store->isSignedIn);
  EXPECT_EQ(*store->lastError, std::nullopt);  // the first flow ended silently
  EXPECT_FALSE(store->pendingConnectURL->has_value());
}

TEST_F(TarnSignInFlowNetwork, SignOutCancelsAWaitingBrowserFlow) {
  store->startOneClickSignIn();
  ASSERT_TRUE(runMainQueueUntil([&] { return store->pendingConnectURL->has_value(); }));
  bool done = false;
  // The flow's state is cleared before signOut returns, but the callback comes later. It writes to
  // a local, so the test waits for it.
  store->signOut([&] { done = true; });
  EXPECT_FALSE(*store->isSigningIn);
  EXPECT_FALSE(store->pendingConnectURL->has_value());
  ASSERT_TRUE(runMainQueueUntil([&] { return done; }));
  EXPECT_EQ(*store->lastError, std::nullopt);
}

TEST_F(TarnSignInFlowNetwork, APastedTokenReplacesTheSavedOneOnlyOnceTheGatewayKnowsIt) {
  manager->saveToken("good");
  gateway.on("GET", "/v1/me", [](const testsupport::TestHttpRequest& request) {
    const auto auth = request.header("Authorization").value_or("");
    // The header must match exactly, so a token sent with its surrounding blanks would be refused.
    return auth == "Bearer good" || auth == "Bearer better" ? TestHttpReply::json(signedInProfileJSON)
                                                            : TestHttpReply::json(R"({"error":"bad"})", 401);
  });
  auto paste = [&](const std::string& text) {
    std::optional<bool> result;
    store->saveManualToken(text, [&](bool ok) { result = ok; });
    EXPECT_TRUE(runMainQueueUntil([&] { return result.has_value(); }));
    // If the callback never came, true makes the checks for a refused paste fail as well.
    return result.value_or(true);
  };
  // Signs the store in with the saved token first, so the refused paste has a signed-in state that
  // it must leave alone.
  bool refreshed = false;
  store->refresh([&] { refreshed = true; });
  ASSERT_TRUE(runMainQueueUntil([&] { return refreshed; }));

  // The gateway answers 401 to this token; the saved one and the signed-in state must both
  // survive, with only the error showing.
  EXPECT_FALSE(paste("  typo\n"));
  EXPECT_EQ(manager->savedToken(), "good");
  EXPECT_TRUE(*store->isSignedIn);
  EXPECT_EQ(*store->lastError, CreditsError(CreditsError::Unauthorized{}).description());

  EXPECT_TRUE(paste(" better "));
  EXPECT_EQ(manager->savedToken(), "better");
  EXPECT_EQ(*store->lastError, std::nullopt);

  // Blank text: a message, and a running browser flow goes on.
  store->startOneClickSignIn();
  // Text that is blank after trimming is turned down without touching the sign-in under way,
  // unlike starting another flow.
  EXPECT_FALSE(paste(" \n\t"));
  EXPECT_EQ(*store->lastError, "Please paste a valid Tarnhouse token.");
  EXPECT_TRUE(*store->isSigningIn);
  store->cancelPendingSignIn();
}

}  // namespace
