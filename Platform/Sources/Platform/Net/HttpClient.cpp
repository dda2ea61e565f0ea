// Each call drives one easy handle through its own multi handle, so the waiting
// happens in curl_multi_poll, which a stop request interrupts at once through
// curl_multi_wakeup; the idle limit is checked between polls.
#include "Platform/Net/HttpClient.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl and its many dependencies are loaded on the first HTTP request, not at
// program start: most commands never make one.
struct CurlApi {
  // Declared before the pointers and destroyed after them, as the functions they point to live in
  // this library.
  platform::SharedLibrary library{"libcurl.so.4", "libcurl-gnutls.so.4"};
  // decltype does not evaluate its operand, so these fields take their types from the curl header
  // without making the program refer to the functions at link time. A further curl function needs
  // both a field here and a bind call below; without the call its pointer stays null.
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  CurlApi() {
    library.bind(easy_cleanup, "curl_easy_cleanup");
    library.bind(easy_getinfo, "curl_easy_getinfo");
    library.bind(easy_init, "curl_easy_init");
    library.bind(easy_setopt, "curl_easy_setopt");
    library.bind(easy_strerror, "curl_easy_strerror");
    library.bind(free, "curl_free");
    library.bind(global_init, "curl_global_init");
    library.bind(multi_add_handle, "curl_multi_add_handle");
    library.bind(multi_cleanup, "curl_multi_cleanup");
    library.bind(multi_info_read, "curl_multi_info_read");
    library.bind(multi_init, "curl_multi_init");
    library.bind(multi_perform, "curl_multi_perform");
    library.bind(multi_poll, "curl_multi_poll");
    library.bind(multi_remove_handle, "curl_multi_remove_handle");
    library.bind(multi_strerror, "curl_multi_strerror");
    library.bind(multi_wakeup, "curl_multi_wakeup");
    library.bind(slist_append, "curl_slist_append");
    library.bind(slist_free_all, "curl_slist_free_all");
    library.bind(url, "curl_url");
    library.bind(url_cleanup, "curl_url_cleanup");
    library.bind(url_get, "curl_url_get");
    library.bind(url_set, "curl_url_set");
    // Has to follow the binding, as it is called through one of the bound pointers. It runs once
    // per process because curl() keeps the one CurlApi in a static.
    global_init(CURL_GLOBAL_DEFAULT);
  }
};

// The language lets one thread build the static while others wait for it. When the constructor
// throws, the static stays unbuilt and the next call tries to load again. The error is turned into
// an HttpError here, so that callers of the client need not know about the library loading.
const CurlApi& curl() {
  try {
    static const CurlApi api;
    return api;
  } catch (const platform::SharedLibraryError& error) {
    throw platform::HttpError(platform::HttpError::Kind::other, error.what());
  }
}

void initializeCurlOnce() { curl(); }

// The sizes are compared first, which keeps std::equal from running past the end of b. Letters are
// lowered by hand so that the result does not depend on the locale.
bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Returns a view into the same characters. The end is also stripped of "\r\n", because curl hands
// over header lines with their line ending.
std::string_view trimmedSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Owns a curl string list. curl keeps only the pointer given to CURLOPT_HTTPHEADER, so this object
// must live until the transfer is over.
struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl().slist_free_all(list); }
  void append(const std::string& line) {
    // curl copies the string, so a temporary may be passed. On failure it returns null and leaves
    // the old list as it was; list then still points to it and the destructor frees it.
    if (curl_slist* grown = curl().slist_append(list, line.c_str())) list = grown;
    else throw std::bad_alloc();
  }
};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl().multi_cleanup(multi); }
};

// Other 3xx replies, such as 304, are handed to the caller as ordinary replies.
bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state one transfer shares with curl's callbacks.
struct Transfer {
  // Borrowed from HttpClient::transfer, which owns the handle for longer than this struct is used.
  CURL* easy = nullptr;
  const HttpStreamCallbacks* callbacks = nullptr;
  bool followRedirects = false;
  std::optional<std::string> redirectTo;  // a redirect that will be followed: nothing of it is delivered
  HttpResponseHead head;
  bool headDelivered = false;
  // Lets transfer tell a deliberate stop from a network failure, since curl reports a write error
  // for it.
  bool stoppedByCaller = false;  // a callback returned false
  std::size_t bodyLimit = 0;     // 0: none
  std::size_t bodyDelivered = 0;
  // Exceptions must not travel through curl's C code; onBodyBytes keeps one here and transfer
  // throws it again afterwards.
  std::exception_ptr failure;  // a callback threw
  // Moved forward by header lines, body bytes and upload progress; the idle limit is measured from
  // it.
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUploaded = 0;

  // Returns whether reading should go on.
  bool deliverHead() {
    if (headDelivered) return !stoppedByCaller;
    // Set before the callback runs, so that a callback that throws is not called a second time.
    headDelivered = true;
    long status = 0;
    curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    head.statusCode = static_cast<int>(status);
    char* effective = nullptr;
    if (curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) head.url = effective;
    if (followRedirects && isFollowedRedirect(head.statusCode)) {
      char* location = nullptr;
      // curl gives the target as an absolute URL, resolved against the current one. A redirect
      // status without a Location header yields null here and the reply goes to the caller like
      // any other.
      if (curl().easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        redirectTo = location;
        return true;
      }
    }
    if (callbacks->onResponse && !callbacks->onResponse(head)) stoppedByCaller = true;
    return !stoppedByCaller;
  }
};

// Gathers header fields into the head until it is delivered. Returning the full length tells curl
// the line was taken; another number would end the transfer.
size_t onHeaderLine(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t length = size * count;
  transfer->lastActivity = Clock::now();
  if (transfer->headDelivered) return length;  // trailers of a chunked body
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim reply or a redirect came before; start over.
    transfer->head.headers.clear();
    return length;
  }
  // A line starting with a blank continues the previous field: "X: a" followed by "  b" becomes
  // the value "a b".
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (!transfer->head.headers.empty()) {
      auto& last = transfer->head.headers.back().value;
      last += " ";
      last += trimmedSpaces(line);
    }
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;  // the blank line ending a block
  transfer->head.headers.push_back(
      HttpHeader{std::string(line.substr(0, colon)), std::string(trimmedSpaces(line.substr(colon + 1)))});
  return length;
}

// Passes body bytes on, delivering the head first. The error return makes curl end the transfer;
// transfer then looks at the flags and the stored exception to see why.
size_t onBodyBytes(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t length = size * count;
  transfer->lastActivity = Clock::now();
  try {
    if (!transfer->deliverHead()) return CURL_WRITEFUNC_ERROR;
    if (transfer->redirectTo) return length;  // the body of a redirect is not the reply
    std::size_t taken = length;
    if (transfer->bodyLimit > 0) {
      // The difference cannot wrap, since bodyDelivered never grows past the limit. With a limit
      // of 10 and 8 delivered, a piece of 5 gives 2 bytes to the caller and marks the body
      // truncated. A body of exactly 10 is not marked, as that takes at least one byte more.
      taken = std::min(length, transfer->bodyLimit - transfer->bodyDelivered);
      transfer->bodyDelivered += taken;
      transfer->head.bodyTruncated = taken < length;
    }
    if (taken > 0 && transfer->callbacks->onData && !transfer->callbacks->onData(std::string_view(data, taken))) {
      transfer->stoppedByCaller = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (transfer->head.bodyTruncated) return CURL_WRITEFUNC_ERROR;
  } catch (...) {
    transfer->failure = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// curl also calls this when nothing moves, so only a changed upload count is taken as activity.
// Without it a long upload, during which no reply arrives, would run into the idle limit.
// Returning 0 lets the transfer go on.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(context);
  if (uploaded != transfer->lastUploaded) {
    transfer->lastUploaded = uploaded;
    transfer->lastActivity = Clock::now();
  }
  return 0;
}

// Joins curl's general text for the code with the detail from the error buffer, when there is one,
// and sorts the code into a kind that callers can act on. Codes not listed become Kind::other.
HttpError errorFor(CURLcode code, const char* detail) {
  std::string message = curl().easy_strerror(code);
  if (detail && *detail) message += std::string(": ") + detail;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  using Kind = HttpError::Kind;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpError(Kind::timedOut, message);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpError(Kind::invalidURL, message);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpError(Kind::cannotConnect, message);
    case CURLE_TOO_MANY_REDIRECTS: return HttpError(Kind::tooManyRedirects, message);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING: return HttpError(Kind::connectionLost, message);
    default: return HttpError(Kind::other, message);
  }
}

// A header line longer than curl takes ends the transfer as if memory had run
// out (CURLE_TOO_LARGE, 100, since curl 8.6), which would send people looking for
// a memory problem in the caller.
bool rejectsHeaderLine(CURLcode code) { return code == CURLE_OUT_OF_MEMORY || static_cast<int>(code) == 100; }

HttpError headerLineTooLong() {
  return HttpError(HttpError::Kind::connectionLost, "The reply has a header line longer than " +
                                                        byteLimitText(CURL_MAX_HTTP_HEADER) +
                                                        ", the most a header line may take; it was not read.");
}

bool hasHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& h) { return equalsAsciiIgnoringCase(h.name, name); });
}

// Sets up method and body. curl does not copy the body given as CURLOPT_POSTFIELDS, so request
// must outlive the transfer.
void applyMethodAndBody(CURL* easy, const HttpRequest& request) {
  const std::string& method = request.method;
  // These three methods send a body even when it is empty, so that the request states a length of
  // zero. Another method, GET included, sends one when the caller filled it.
  const bool sendsBody = !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "GET" && !sendsBody) {
    curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (method == "HEAD") {
    // Tells curl not to wait for a body, which a reply to HEAD does not have even if it states a
    // length. A body in the request is not sent.
    curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (sendsBody) {
    // With the size given, curl does not look for a terminating NUL, so the body may contain such
    // bytes.
    curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }
  // POST keeps curl's own redirect rules (303, 301 and 302 turn into GET); any
  // other method is sent by name.
  if (method != "POST") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

}  // namespace

// ---- HttpResponseHead ---------------------------------------------------------

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  // Repeated fields are joined in order: "a" and "b" give "a, b". A missing header gives nullopt,
  // a header present without a value gives an empty string.
  std::optional<std::string> joined;
  for (const auto& h : headers) {
    if (!equalsAsciiIgnoringCase(h.name, name)) continue;
    if (joined) *joined += ", " + h.value;
    else joined = h.value;
  }
  return joined;
}

// ---- HttpLineSplitter -----------------------------------------------------------

bool HttpLineSplitter::feed(std::string_view bytes, const std::function<bool(std::string_view)>& onLine) {
  // Takes "\n", "\r" and "\r\n" as line ends. A "\r" ends the line at once; the flag is kept
  // between calls, so a "\n" that arrives in the next piece is still dropped: "a\r" and then
  // "\nb\n" give "a" and "b".
  for (char c : bytes) {
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (c == '\n') continue;  // the second half of "\r\n"
    }
    if (c == '\n' || c == '\r') {
      afterCarriageReturn_ = (c == '\r');
      // The line is taken out of pending_ before the callback, and clear() gives the moved-from
      // string a known state. The view passed on is valid only during the call. Empty lines are
      // passed on too.
      std::string line = std::move(pending_);
      pending_.clear();
      if (!onLine(line)) return false;
      continue;
    }
    pending_.push_back(c);
  }
  return true;
}

// Hands over a last line that had no line end. Call it once after the final piece; text that ended
// with a line break leaves nothing to deliver.
bool HttpLineSplitter::finish(const std::function<bool(std::string_view)>& onLine) {
  if (pending_.empty()) return true;
  std::string line = std::move(pending_);
  pending_.clear();
  return onLine(line);
}

// ---- HttpClient -------------------------------------------------------------------

HttpClient::HttpClient(HttpClientOptions options) : options_(options) {}

HttpClient& HttpClient::shared() {
  static HttpClient client;
  return client;
}

// Collects the body through stream's data callback. If stream throws, what was received so far is
// lost with the local response.
HttpResponse HttpClient::send(const HttpRequest& request, std::stop_token stop) const {
  HttpResponse response;
  HttpStreamCallbacks callbacks{.onResponse = nullptr, .onData = [&](std::string_view bytes) {
                                  response.body.append(bytes);
                                  return true;
                                }};
  // Assigns just the base part, which leaves the body gathered by the callback in place.
  static_cast<HttpResponseHead&>(response) = stream(request, callbacks, std::move(stop));
  return response;
}

// Cuts the body into lines on top of stream. An onLine that returns false stops the transfer
// through feed's result.
HttpResponseHead HttpClient::streamLines(const HttpRequest& request, const HttpLineCallbacks& callbacks,
                                         std::stop_token stop) const {
  HttpLineSplitter splitter;
  bool stopped = false;
  auto onLine = [&](std::string_view line) {
    if (!callbacks.onLine || callbacks.onLine(line)) return true;
    stopped = true;
    return false;
  };
  HttpStreamCallbacks raw{.onResponse = callbacks.onResponse,
                          .onData = [&](std::string_view bytes) { return splitter.feed(bytes, onLine); }};
  bool headAccepted = true;
  // The answer is remembered because stream also returns normally when the caller refuses the
  // head.
  raw.onResponse = [&](const HttpResponseHead& head) {
    headAccepted = !callbacks.onResponse || callbacks.onResponse(head);
    return headAccepted;
  };
  HttpResponseHead head = stream(request, raw, std::move(stop));
  // After a refusal or a stop the caller must not get another line. A body cut at its limit does
  // reach this point, so its last line can be incomplete.
  if (headAccepted && !stopped) splitter.finish(onLine);
  return head;
}

// Redirects are followed here rather than by curl, which would send the caller's
// own headers (an API key, a token) on to whatever host the server names. A hop
// to another origin (scheme, host or port) goes without them, and so does every
// hop after it; 303, and 301 or 302 after a POST, turn the request into a GET
// without a body, as browsers and the system's URL session do.
HttpResponseHead HttpClient::stream(const HttpRequest& request, const HttpStreamCallbacks& callbacks,
                                    std::stop_token stop) const {
  // A working copy that changes from hop to hop; the caller's request stays as it was and keeps
  // the original total time.
  HttpRequest hop = request;
  const auto started = Clock::now();
  for (long redirects = 0;; ++redirects) {
    std::optional<std::string> location;
    // A null pointer turns redirect handling off, and a 3xx reply then reaches the callbacks like
    // any other.
    HttpResponseHead head = transfer(hop, callbacks, stop, options_.followRedirects ? &location : nullptr);
    if (!location) return head;
    // With a limit of 5, five redirects are followed and the sixth throws; with 0 the first one
    // does.
    if (redirects >= options_.maxRedirects) {
      throw HttpError(HttpError::Kind::tooManyRedirects,
                      "Number of redirects hit maximum amount: " + std::to_string(options_.maxRedirects));
    }
    // Must come before hop.url is replaced, as it compares the old address with the new one.
    // Cleared headers are not restored, even if a later hop leads back to the first host.
    if (!sameOrigin(hop.url, *location)) hop.headers.clear();
    const std::string& method = hop.method;
    if ((head.statusCode == 303 && method != "HEAD" && method != "GET") ||
        ((head.statusCode == 301 || head.statusCode == 302) && method == "POST")) {
      hop.method = "GET";
      hop.body.clear();
      // These describe the body that was just removed. With 307 and 308 the method and the body
      // stay, and so do these headers.
      std::erase_if(hop.headers, [](const HttpHeader& h) {
        return equalsAsciiIgnoringCase(h.name, "Content-Type") || equalsAsciiIgnoringCase(h.name, "Content-Length");
      });
    }
    hop.url = *location;
    // The total limit covers the whole chain: of 10 s with 3 s used, the next hop gets 7 s. A
    // remainder of zero has to throw here, because curl takes a zero timeout as no limit.
    if (request.timeouts.total.count() > 0) {
      auto left =
          request.timeouts.total - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (left.count() <= 0) throw HttpError(HttpError::Kind::timedOut, "The request timed out.");
      hop.timeouts.total = left;
    }
  }
}

// Performs one request without following redirects. The order of the locals matters, as they are
// destroyed in reverse: first the stop callback, then the link between the two handles, then the
// header list and the shared state, and last the handles themselves.
HttpResponseHead HttpClient::transfer(const HttpRequest& request, const HttpStreamCallbacks& callbacks,
                                      std::stop_token stop, std::optional<std::string>* redirectTo) const {
  if (stop.stop_requested()) throw HttpError(HttpError::Kind::cancelled, "cancelled");
  std::unique_ptr<CURL, EasyDeleter> easy(curl().easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl().multi_init());
  if (!easy || !multi) throw HttpError(HttpError::Kind::other, "cannot start an HTTP transfer");

  // curl gets this object's address for its callbacks, so it must stay in place until the easy
  // handle is detached.
  Transfer transfer;
  transfer.easy = easy.get();
  transfer.callbacks = &callbacks;
  transfer.followRedirects = redirectTo != nullptr;
  transfer.bodyLimit = request.maxBodyBytes;
  // Starts empty, so that errorFor adds no detail when curl wrote none.
  char errorText[CURL_ERROR_SIZE] = {0};

  CURL* e = easy.get();
  curl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Another scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which errorFor reports as an invalid
  // URL.
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are left to stream, which decides what headers the next host may see.
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
  curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connect.count()));
  curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeouts.total.count()));
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, onBodyBytes);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl().easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  // Progress callbacks are off by default; without this onProgress would not be called.
  curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  applyMethodAndBody(e, request);

  CurlSlist headers;
  for (const auto& h : request.headers) {
    // "Name:" would tell curl to drop the header; "Name;" sends it empty.
    headers.append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // A name with nothing after the colon removes the header curl would add by itself, such as the
  // form content type it gives to a posted body. The caller's own header of that name is kept.
  for (const char* implicit : {"Accept", "Expect", "Content-Type"}) {
    if (!hasHeader(request.headers, implicit)) headers.append(std::string(implicit) + ":");
  }
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.list);

  curl().multi_add_handle(multi.get(), e);
  // Separates the handles on each way out, including the throws in the loop below, before either
  // of them is cleaned up.
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl().multi_remove_handle(multi, easy); }
  } detach{multi.get(), e};

  CURLM* waker = multi.get();
  // The callback runs on the thread that asks for the stop, and curl_multi_wakeup may be called
  // from there. A stop that comes just before the poll is not lost: the wakeup makes the next poll
  // return at once. The callback's destructor waits for a call running on another thread, so the
  // multi handle is still alive during it.
  std::stop_callback wakeOnStop(stop, [waker] { curl().multi_wakeup(waker); });

  const auto idleLimit = request.timeouts.idle;
  // Starts the idle time afresh, so that the setup above does not count.
  transfer.lastActivity = Clock::now();
  for (;;) {
    int running = 0;
    CURLMcode status = curl().multi_perform(waker, &running);
    if (status != CURLM_OK) throw HttpError(HttpError::Kind::other, curl().multi_strerror(status));
    // Tested before the stop request, so a transfer that has just finished still returns its
    // reply.
    if (running == 0) break;
    if (stop.stop_requested()) throw HttpError(HttpError::Kind::cancelled, "cancelled");
    auto waitMs = std::chrono::milliseconds(1000);
    if (idleLimit.count() > 0) {
      auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.lastActivity);
      if (silent >= idleLimit) throw HttpError(HttpError::Kind::timedOut, "The request timed out.");
      // The wait ends when the idle limit would be reached: with a limit of 30000 ms and 29600 ms
      // of silence it is 400 ms. Otherwise the loop wakes about once a second.
      waitMs = std::min(waitMs, idleLimit - silent);
    }
    status = curl().multi_poll(waker, nullptr, 0, static_cast<int>(std::max<long long>(1, waitMs.count())), nullptr);
    if (status != CURLM_OK) throw HttpError(HttpError::Kind::other, curl().multi_strerror(status));
  }

  CURLcode result = CURLE_OK;
  int queued = 0;
  // multi_perform reports only faults of the multi handle; how the transfer itself ended comes
  // through this queue.
  while (CURLMsg* message = curl().multi_info_read(waker, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == e) result = message->data.result;
  }
  // The checks go from the most specific cause to the least. A callback's exception, a caller's
  // stop and a full body all appear to curl as write errors, so they must be dealt with before
  // result is looked at.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  if (transfer.stoppedByCaller || transfer.head.bodyTruncated) return transfer.head;
  // Once the head has been delivered the header lines are past, so the same code then keeps its
  // plain meaning.
  if (!transfer.headDelivered && rejectsHeaderLine(result)) throw headerLineTooLong();
  if (result != CURLE_OK) throw errorFor(result, errorText);
  // Needed for replies without a body, for which onBodyBytes is not called. After a body it
  // changes nothing.
  transfer.deliverHead();
  // The target is set only when following was asked for, which is when the pointer is not null.
  if (transfer.redirectTo) *redirectTo = std::move(transfer.redirectTo);
  return transfer.head;
}

// Uses a larger unit only when it divides evenly, so the text is exact: 1048576 gives "1 MiB",
// 1536 gives "1536 bytes".
std::string byteLimitText(std::size_t bytes) {
  constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// ---- URL checks ---------------------------------------------------------------------

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};

// Returns null for text that is not an absolute URL. No scheme is guessed, so "host/path" fails,
// while the flag lets schemes pass that curl cannot transfer. The blank characters are listed with
// an explicit length of 5, since the NUL among them would otherwise end the list.
std::unique_ptr<CURLU, UrlDeleter> parseAbsolute(std::string_view text) {
  initializeCurlOnce();
  // A NUL would end the text where the parser reads it: what it checked would not
  // be the whole URL.
  if (text.empty() || text.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos) return nullptr;
  std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
  if (!url) return nullptr;
  // A string_view need not end in a NUL, which the parser relies on.
  std::string owned(text);
  if (curl().url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
  return url;
}

// A part that is absent gives an empty string. Case is kept on request, for parts such as a
// password where it matters.
std::string urlPart(CURLU* url, CURLUPart part, unsigned int flags = 0, bool lowerCased = true) {
  char* text = nullptr;
  if (curl().url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  // The text was allocated by curl and must go back through curl's own free, once it has been
  // copied.
  curl().free(text);
  if (!lowerCased) return out;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

}  // namespace

// If either text cannot be parsed the answer is false, which makes stream drop the caller's
// headers.
bool sameOrigin(std::string_view a, std::string_view b) {
  auto first = parseAbsolute(a);
  auto second = parseAbsolute(b);
  if (!first || !second) return false;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    const unsigned int flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    if (urlPart(first.get(), part, flags) != urlPart(second.get(), part, flags)) return false;
  }
  return true;
}

bool isValidURL(std::string_view text) { return parseAbsolute(text) != nullptr; }

std::optional<URLAuthority> urlAuthority(std::string_view text) {
  auto url = parseAbsolute(text);
  if (!url) return std::nullopt;
  return URLAuthority{.scheme = urlPart(url.get(), CURLUPART_SCHEME),
                      .user = urlPart(url.get(), CURLUPART_USER, 0, false),
                      .password = urlPart(url.get(), CURLUPART_PASSWORD, 0, false),
                      .host = urlPart(url.get(), CURLUPART_HOST),
                      .port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// Unlike urlPart, this tells a URL without a host apart by returning nullopt, and it does not
// lower the case of the name.
std::optional<std::string> urlHost(std::string_view text) {
  auto url = parseAbsolute(text);
  if (!url) return std::nullopt;
  char* host = nullptr;
  if (curl().url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
  std::string out(host);
  curl().free(host);
  return out;
}

}  // namespace platform
