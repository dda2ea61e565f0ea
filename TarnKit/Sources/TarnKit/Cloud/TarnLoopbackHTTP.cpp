/*
 * Runs the browser's side of the sign-in on blocking sockets. bindEphemeralLoopback yields the
 * listener and its port; awaitCallback ties a stop token to the cancel signal and runs
 * blockingAcceptLoop, which takes connections one at a time, reads each target through
 * readRequestTarget, and either answers and waits on or ends with a hit or an error. A hit passes
 * the open browser connection to the caller, and the loop leaves the listener open whichever way
 * it ends. The cancel signal is the state shared between threads, so its lock covers each access
 * to its fields.
 */
#include "TarnKit/Cloud/TarnLoopbackHTTP.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnDeadline.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stop_token>

namespace tarnkit {
namespace {

using Clock = std::chrono::steady_clock;

TarnCreditsError signInFailed(std::string message) {
  return TarnCreditsError(TarnCreditsError::SignInFailed{std::move(message)});
}

// For failures with a fixed text in both languages. Texts made at run time, such as an errno
// number or the portal's own message, go through the string overload and stay untranslated.
TarnCreditsError signInFailed(const char* en, const char* tr) { return signInFailed(tarnText(en, tr)); }

// Clamped so that the result fits poll's int and is never negative, which poll would take as no
// time limit. With 90 s left it gives 60000, and the accept loop simply polls again for the rest.
int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Needed because a page can show text taken from the request's query. Each input character is
// looked at once, so the ampersands this adds are not escaped again.
std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The send limit is what ends writeRawResponse when a browser stops reading: send then fails with
// EAGAIN and the rest of the answer is dropped.
void setTimeouts(int fd, std::chrono::seconds limit) {
  timeval tv{static_cast<time_t>(limit.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One read of at most `size` bytes once `fd` has some, until `deadline` or a
// cancel; 0 or less when nothing more will come.
long receive(int fd, char* into, std::size_t size, Clock::time_point deadline,
             const TarnLoopbackCancelSignal* cancelSignal) {
  for (;;) {
    if (Clock::now() >= deadline) return 0;
    pollfd watched[2] = {{fd, POLLIN, 0}, {cancelSignal ? cancelSignal->readFD() : -1, POLLIN, 0}};
    // Less than a millisecond left is cut to 0 by millisecondsUntil, so at least 1 is waited. The
    // cancel entry is left out of the count when there is no pipe, and its revents then keeps the
    // initial 0 tested below.
    int ready = ::poll(watched, watched[1].fd == -1 ? 1 : 2, std::max(millisecondsUntil(deadline), 1));
    if (ready < 0 && errno == EINTR) continue;
    // Whatever poll reports on the cancel pipe ends the read, a hang-up included. The byte is left
    // in the pipe, so the accept loop's next poll sees the cancel too.
    if (ready <= 0 || watched[1].revents != 0) return 0;
    ssize_t got = ::recv(fd, into, size, 0);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

// Reads on to the end of the request's head (the blank line after the headers),
// at most requestHeadLimit bytes in all, and drops what it reads: a connection
// closed with bytes unread is reset, and a browser may then show the reset
// instead of the page it was sent.
void drainRequestHead(int fd, std::string_view readSoFar, Clock::time_point deadline,
                      const TarnLoopbackCancelSignal* cancelSignal) {
  constexpr std::string_view headEnd = "\r\n\r\n";
  std::string tail(readSoFar);
  std::size_t drained = readSoFar.size();
  while (tail.find(headEnd) == std::string::npos && drained < TarnLoopbackHTTP::requestHeadLimit) {
    char chunk[4096];
    const long got = receive(fd, chunk, sizeof chunk, deadline, cancelSignal);
    if (got <= 0) return;
    drained += static_cast<std::size_t>(got);
    // Keep only what a head end split across two reads needs.
    tail = tail.substr(tail.size() - std::min(tail.size(), headEnd.size() - 1)) +
           std::string(chunk, static_cast<std::size_t>(got));
  }
}

// Answers a request with `response` and closes its connection.
void answerAndClose(int fd, const std::string& response) {
  TarnLoopbackHTTP::writeRawResponse(fd, response);
  ::close(fd);
}

// What one request asks of the loop.
struct Callback {
  std::optional<std::string> error;  // non-empty "error", or its description
  std::string code;
  std::string state;
};

}  // namespace

// ---- cancel signal -------------------------------------------------------------------

TarnLoopbackCancelSignal::TarnLoopbackCancelSignal() {
  int ends[2];
  // Non-blocking, because cancel writes while it holds the lock: a full pipe must not stall it.
  // When pipe2 fails both ends stay -1, which the other methods take as having no pipe.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    readFD_ = ends[0];
    writeFD_ = ends[1];
  }
}

TarnLoopbackCancelSignal::~TarnLoopbackCancelSignal() { close(); }

// The flag is set before the byte is written, so a loop woken by the pipe finds it set. Nothing
// resets the flag, so a signal serves one sign-in and cannot be used again after a cancel.
void TarnLoopbackCancelSignal::cancel() {
  platform::MutexLock guard(lock_);
  cancelled_ = true;
  if (writeFD_ != -1) {
    const char one = 1;
    // The result does not matter: if the pipe is full, it is already readable and wakes the loop
    // just the same.
    [[maybe_unused]] ssize_t ignored = ::write(writeFD_, &one, 1);
  }
}

bool TarnLoopbackCancelSignal::isCancelled() const {
  platform::MutexLock guard(lock_);
  return cancelled_;
}

int TarnLoopbackCancelSignal::readFD() const {
  platform::MutexLock guard(lock_);
  return readFD_;
}

// May be called repeatedly, as the destructor does after an explicit close, since each end becomes
// -1 once closed. A later cancel still sets the flag but writes nothing.
void TarnLoopbackCancelSignal::close() {
  platform::MutexLock guard(lock_);
  for (int* fd : {&readFD_, &writeFD_}) {
    if (*fd != -1) ::close(*fd);
    *fd = -1;
  }
}

// ---- listener ---------------------------------------------------------------------------

TarnLoopbackListener TarnLoopbackHTTP::bindEphemeralLoopback() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw signInFailed("Could not open local loopback socket.", "Yerel bağlantı soketi açılamadı.");
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw signInFailed("Could not bind loopback callback port.", "Yerel geri çağrı portu bağlanamadı.");
  }
  if (::listen(fd, 8) != 0) {
    ::close(fd);
    throw signInFailed("Could not listen on loopback callback port.", "Yerel geri çağrı portu dinlenemedi.");
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || ntohs(bound.sin_port) == 0) {
    ::close(fd);
    throw signInFailed("Could not determine assigned loopback port.", "Atanan yerel port okunamadı.");
  }
  // The port comes back in network byte order and is converted for the caller, who owns the
  // descriptor from here on. The failure paths above close it before they throw.
  return {fd, ntohs(bound.sin_port)};
}

// ---- reading and writing ----------------------------------------------------------------

std::optional<std::string> TarnLoopbackHTTP::readRequestTarget(int fd, Clock::time_point deadline,
                                                               const TarnLoopbackCancelSignal* cancelSignal) {
  std::string buffer;
  while (buffer.size() < requestLimit && buffer.find("\r\n") == std::string::npos) {
    char chunk[1024];
    // The read is capped so that the buffer never grows past requestLimit: with 8000 bytes held,
    // at most 192 more are asked for.
    const long got = receive(fd, chunk, std::min(sizeof chunk, requestLimit - buffer.size()), deadline, cancelSignal);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  // Only the request line is judged: a read may end inside a character of a
  // header (a cookie holding any text), and the headers are not looked at.
  std::string_view line(buffer);
  const std::size_t lineEnd = line.find("\r\n");
  line = line.substr(0, lineEnd);
  if (!platform::text::isValidUTF8(line)) return std::nullopt;
  // The rest is passed on from the line's own CRLF, not from behind it. A request without headers
  // ends in CRLF CRLF right there, and without the first pair the drain would wait for a head end
  // that has already arrived.
  if (lineEnd != std::string_view::npos)
    drainRequestHead(fd, std::string_view(buffer).substr(lineEnd), deadline, cancelSignal);
  // Method, target and protocol, separated by one or more spaces.
  std::vector<std::string_view> pieces;
  // A space at position 0 means an empty piece, which is skipped, so a doubled space does not
  // shift the target: "GET  /a HTTP/1.1" still gives GET, /a and HTTP/1.1.
  while (!line.empty()) {
    std::size_t space = line.find(' ');
    if (space != 0) pieces.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  // Copied into a string because the pieces only point into the local buffer.
  return std::string(pieces[1]);
}

void TarnLoopbackHTTP::writeRawResponse(int fd, std::string_view text) {
  // send may take only part of the text, so the sent bytes are cut off the front and the loop
  // sends the remainder.
  while (!text.empty()) {
    ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string TarnLoopbackHTTP::pageResponse(Page page, TarnLanguage language, std::optional<std::string> message) {
  auto text = [&](const char* en, const char* tr) { return tarnText(en, tr, std::nullopt, language); };
  // Only the success page changes this to 200; the other pages go out as 400 Bad Request.
  int status = 400;
  std::string title;
  std::string body;
  std::string accent = "#ff647c";
  switch (page) {
    case Page::success:
      status = 200;
      title = text("✓ Tarnhouse Account Connected", "✓ Tarnhouse Hesabı Bağlandı");
      body = text(
          "Your shared credits are ready across all Tarnhouse apps. You can close this browser tab.",
          "Ortak kredileriniz tüm Tarnhouse uygulamalarında kullanıma hazır. Bu tarayıcı sekmesini kapatabilirsiniz.");
      accent = "#3ee6a8";
      break;
    case Page::failure:
      title = text("Connection code expired or invalid", "Bağlantı kodu geçersiz veya süresi doldu");
      body = text("Please return to your Tarnhouse app and click Connect again.",
                  "Lütfen Tarnhouse uygulamanıza dönüp yeniden Bağlan düğmesine tıklayın.");
      break;
    case Page::invalidRequest:
      title = text("Invalid request", "Geçersiz istek");
      body = text("You can close this tab and try again.", "Bu sekmeyi kapatıp yeniden deneyebilirsiniz.");
      break;
    case Page::declined: title = text("Connection declined", "Bağlantı reddedildi"); break;
    case Page::stateMismatch:
      title = text("Connection verification failed", "Bağlantı doğrulanamadı");
      body = text("Security state mismatch. Please close this tab and try again.",
                  "Güvenlik durumu uyuşmadı. Bu sekmeyi kapatıp yeniden deneyebilirsiniz.");
      break;
    case Page::missingCode:
      title = text("Missing authorization code", "Yetkilendirme kodu eksik");
      body = text("You can close this tab and try connecting again.",
                  "Bu sekmeyi kapatıp yeniden bağlanmayı deneyebilirsiniz.");
      accent = "#ffb84d";
      break;
  }
  // Replaces the body and leaves the title. The declined page sets no body of its own, so without
  // a message its paragraph is empty.
  if (message) body = *message;
  const std::string html =
      "<!doctype html>\n"
      "<html lang=\"en\">\n"
      "<head><meta charset=\"utf-8\"><title>" +
      htmlEscaped(title) +
      "</title></head>\n"
      "<body style=\"font-family:-apple-system,BlinkMacSystemFont,system-ui,sans-serif;background:#0d0e1a;"
      "color:#f8fafc;padding:48px;text-align:center;line-height:1.5\">\n"
      "<div style=\"max-width:460px;margin:0 auto;padding:28px;border-radius:16px;"
      "background:rgba(255,255,255,0.06);border:1px solid rgba(255,255,255,0.14)\">\n"
      "<h2 style=\"color:" +
      accent + ";margin:0 0 12px 0\">" + htmlEscaped(title) +
      "</h2>\n"
      "<p style=\"color:rgba(255,255,255,0.78);margin:0\">" +
      htmlEscaped(body) +
      "</p>\n"
      "</div>\n"
      "</body>\n"
      "</html>";
  // Content-Length counts bytes, which is what size() returns. The check mark and several Turkish
  // letters take more than one byte in UTF-8, so a count of characters would cut the page short.
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Bad Request") +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(html.size()) +
         "\r\nConnection: close\r\n\r\n" + html;
}

// ---- waiting -------------------------------------------------------------------------------

TarnLoopbackCallbackHit TarnLoopbackHTTP::awaitCallback(int listenFD, const std::string& expectedState,
                                                        double timeoutSeconds, TarnLoopbackCancelSignal& cancelSignal,
                                                        std::stop_token stop) {
  // If a stop was requested earlier, the callback runs right here and the loop returns at its
  // first check. Its destructor waits for a callback running on another thread, so cancelSignal is
  // not used after this method returns.
  std::stop_callback onStop(stop, [&cancelSignal] { cancelSignal.cancel(); });
  auto result = blockingAcceptLoop(listenFD, expectedState, timeoutSeconds, cancelSignal);
  if (auto* error = std::get_if<TarnCreditsError>(&result)) throw *error;
  return std::get<TarnLoopbackCallbackHit>(std::move(result));
}

std::variant<TarnLoopbackCallbackHit, TarnCreditsError> TarnLoopbackHTTP::blockingAcceptLoop(
    int listenFD, const std::string& expectedState, double timeoutSeconds, TarnLoopbackCancelSignal& cancelSignal) {
  // A timeout of zero or less still gives one second of waiting.
  const auto deadline =
      Clock::now() + std::max(TarnDeadline::limitFromSeconds(timeoutSeconds), std::chrono::milliseconds(1000));
  const TarnLanguage language = TarnLanguage::current();
  const TarnCreditsError cancelled(TarnCreditsError::SignInCancelled{});
  if (cancelSignal.isCancelled()) return cancelled;

  for (;;) {
    if (Clock::now() >= deadline) return TarnCreditsError(TarnCreditsError::SignInTimedOut{});
    // Fetched anew each round, since close may have set it to -1 in the meantime.
    const int cancelFD = cancelSignal.readFD();
    pollfd watched[2] = {{listenFD, POLLIN, 0}, {cancelFD, POLLIN, 0}};
    // Waits at least 100 ms, so the loop can run past its deadline by about that much before the
    // check at the top ends it.
    const int ready = ::poll(watched, cancelFD == -1 ? 1 : 2, std::max(millisecondsUntil(deadline), 100));
    if (ready < 0 && errno != EINTR) return signInFailed("Loopback poll error (" + std::to_string(errno) + ").");
    // Checked before the listener, so a cancel wins over a connection that arrives at the same
    // moment. An interrupted poll also gets here and then goes round again.
    if (cancelSignal.isCancelled() || (cancelFD != -1 && watched[1].revents != 0)) return cancelled;
    if (ready <= 0 || (watched[0].revents & POLLIN) == 0) continue;

    const int client = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // These concern one attempt, for instance a client that left before it was accepted, and do
      // not end the sign-in.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
      return signInFailed("Loopback accept error (" + std::to_string(errno) + ").");
    }
    setTimeouts(client, connectionTimeLimit);
    // The earlier of two limits applies: with 3 s of the whole wait left, a connection gets 3 s
    // and not 5. A cancel during the read also returns nothing, and the next round then reports
    // it.
    const auto target =
        readRequestTarget(client, std::min(deadline, Clock::now() + connectionTimeLimit), &cancelSignal);
    if (!target) {
      ::close(client);  // silent, too slow, too long or not text: nothing to answer
      continue;
    }
    const std::string address = "http://127.0.0.1" + *target;
    // For "/cb?code=a&state=b#x" the path becomes "/cb" and the query "code=a&state=b". Without a
    // question mark the path is the whole rest and the query is empty.
    const std::string_view withoutFragment = std::string_view(*target).substr(0, target->find('#'));
    const std::size_t question = withoutFragment.find('?');
    const std::string_view path = withoutFragment.substr(0, question);
    auto items = platform::decodedQuery(question == std::string_view::npos ? std::string_view()
                                                                           : withoutFragment.substr(question + 1));
    if (!target->starts_with("/") || !platform::isValidURL(address) || !items) {
      answerAndClose(client, pageResponse(Page::invalidRequest, language));
      continue;
    }
    // Apart from these two the path is not compared with anything: a callback is recognized by its
    // query alone.
    if (path == "/favicon.ico" || path == "/robots.txt") {
      writeRawResponse(client, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
      ::close(client);
      continue;
    }
    std::map<std::string, std::string> query;  // the last of a repeated name wins
    // Names without a value are skipped, so "code=a&code" keeps a, while "code=a&code=b" gives b.
    for (auto& item : *items)
      if (item.value) query[item.name] = std::move(*item.value);
    auto value = [&](const char* name) -> std::optional<std::string> {
      auto it = query.find(name);
      return it == query.end() ? std::nullopt : std::optional(it->second);
    };
    const std::string state = platform::text::trimmed(value("state").value_or(""));
    // An empty state never matches, even if expectedState is empty itself.
    const bool stateMatches = !state.empty() && state == expectedState;

    // Looked at before the code, so a request with both counts as declined. An empty error is
    // ignored and the request is judged by its code.
    if (auto error = value("error"); error && !error->empty()) {
      // Only the portal that was given this sign-in's state may end it.
      if (!stateMatches) {
        answerAndClose(client, pageResponse(Page::stateMismatch, language));
        continue;
      }
      const std::string message = value("error_description").value_or(*error);
      answerAndClose(client, pageResponse(Page::declined, language, message));
      // The browser page and the app's error carry the same message.
      return signInFailed(message);
    }
    const std::string code = platform::text::trimmed(value("code").value_or(""));
    // Comes before the state check, so a request without a code gets the missing-code page
    // whatever its state.
    if (code.empty()) {
      answerAndClose(client, pageResponse(Page::missingCode, language));
      continue;
    }
    if (!stateMatches) {
      // A forged or stale callback: refused, and the real one may still come.
      answerAndClose(client, pageResponse(Page::stateMismatch, language));
      continue;
    }
    // The one way out of a round that leaves the client open. The success page is not sent here;
    // the browser keeps waiting until the caller answers.
    return TarnLoopbackCallbackHit{code, client};
  }
}

}  // namespace tarnkit
