// The one-shot web server of the browser sign-in: it listens on 127.0.0.1 at a
// port the system picks, waits for the account portal to send the browser back
// with an authorization code, and answers the browser with a small page.
//
// Only a callback that carries the exact state of this sign-in is taken; every
// other request (stray icon requests, requests without a code, forged or stale
// callbacks) is answered and the wait goes on until its deadline. A connection
// may take at most a few seconds and 8192 bytes to send its request line, so a
// client that connects and sends nothing cannot hold the listener; only the
// request line needs to be UTF-8 text, whatever the headers hold.
//
// Threading: the accept loop blocks the thread that runs it (the sign-in's
// worker); the cancel signal may be raised from any thread.
#pragma once

#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace tarnkit {

// Wakes the accept loop when the sign-in is cancelled: a flag, and a pipe whose
// read end the loop polls beside the listener.
class TarnLoopbackCancelSignal {
 public:
  TarnLoopbackCancelSignal();  // without a pipe it still works through the flag
  ~TarnLoopbackCancelSignal();
  TarnLoopbackCancelSignal(const TarnLoopbackCancelSignal&) = delete;
  TarnLoopbackCancelSignal& operator=(const TarnLoopbackCancelSignal&) = delete;

  // Sets the flag and writes one byte to the pipe; callable from any thread.
  void cancel();
  bool isCancelled() const;
  // The pipe's read end, or -1 once closed.
  int readFD() const;
  // Closes both ends.
  void close();

 private:
  // Guards the flag and the pipe's ends, so that a cancel never writes to a
  // closed (perhaps reused) descriptor.
  mutable platform::Mutex lock_;
  int readFD_ GUARDED_BY(lock_) = -1;
  int writeFD_ GUARDED_BY(lock_) = -1;
  bool cancelled_ GUARDED_BY(lock_) = false;
};

struct TarnLoopbackCallbackHit {
  std::string code;   // trimmed, never empty
  int clientFD = -1;  // the browser's connection, still open: the caller answers and closes it
};

struct TarnLoopbackListener {
  int fd = -1;
  std::uint16_t port = 0;
};

class TarnLoopbackHTTP {
 public:
  // How long one connection may take to send its request line, and how much of
  // it is read.
  static constexpr std::chrono::seconds connectionTimeLimit{5};
  static constexpr std::size_t requestLimit = 8192;
  // How much of the rest of a request's head is read (and dropped) before it is
  // answered, so that the connection closes cleanly.
  static constexpr std::size_t requestHeadLimit = 256 * 1024;

  // A listening IPv4 socket on 127.0.0.1 at a port the system chose. Throws
  // TarnCreditsError signInFailed naming the step that failed.
  static TarnLoopbackListener bindEphemeralLoopback();

  // Waits for the callback on the calling thread; a stop through `stop` raises
  // the cancel signal. Throws TarnCreditsError (signInTimedOut, signInCancelled,
  // signInFailed).
  static TarnLoopbackCallbackHit awaitCallback(int listenFD, const std::string& expectedState, double timeoutSeconds,
                                               TarnLoopbackCancelSignal& cancelSignal, std::stop_token stop = {});

  // The accept loop: the hit, or the error that ended the wait. Never throws.
  static std::variant<TarnLoopbackCallbackHit, TarnCreditsError> blockingAcceptLoop(
      int listenFD, const std::string& expectedState, double timeoutSeconds, TarnLoopbackCancelSignal& cancelSignal);

  // The request target of the request line that arrives on `fd`, or nothing
  // when none arrives in time, within requestLimit bytes, as UTF-8 text. With a
  // target, the rest of the request's head has been read too (within
  // requestHeadLimit and the deadline), so the connection can be answered and
  // closed without a reset.
  static std::optional<std::string> readRequestTarget(int fd, std::chrono::steady_clock::time_point deadline,
                                                      const TarnLoopbackCancelSignal* cancelSignal = nullptr);

  // Writes all of `text`, never raising SIGPIPE; failures are ignored.
  static void writeRawResponse(int fd, std::string_view text);

  // The pages the browser is shown.
  enum class Page { success, failure, invalidRequest, declined, stateMismatch, missingCode };
  // One whole HTTP/1.1 response carrying the page; `message` replaces the
  // page's own message (the declined page shows the portal's).
  static std::string pageResponse(Page page, TarnLanguage language, std::optional<std::string> message = std::nullopt);
};

}  // namespace tarnkit
