// HTTP requests on libcurl, the stand-in for the system's URL session. The kit's
// AI and credits clients and the workflow engine's webhook steps send through it.
//
// A request goes out with exactly the headers its caller gives (no Accept, no
// form Content-Type, no "Expect:" added by the library), follows redirects (the
// caller's headers only within one origin), and
// can be stopped at any moment through a std::stop_token: a stop ends even a
// connection that the server holds open without sending anything. Every call
// blocks its thread and uses its own connection, so one client may be used from
// any number of threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HttpHeader {
  std::string name;
  std::string value;
  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

// How long a request may wait. The idle limit is the one the system's URL requests
// call their timeout interval: the longest silence while connecting, waiting for
// the reply or between two pieces of it. The total limit bounds the whole call.
struct HttpTimeouts {
  std::chrono::milliseconds connect{std::chrono::seconds(60)};
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
  std::chrono::milliseconds total{0};  // 0: no limit
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers{};  // sent in this order, exactly as written
  std::string body{};                 // sent when not empty, and always for POST, PUT and PATCH
  HttpTimeouts timeouts{};
  // The most reply body bytes the caller takes; 0: no limit. A longer body is
  // cut there and the transfer stops at once, the status and headers kept: a
  // peer cannot make the caller hold more than it asked for.
  std::size_t maxBodyBytes = 0;
};

// Status and headers of the final reply (after redirects).
struct HttpResponseHead {
  int statusCode = 0;
  std::vector<HttpHeader> headers;  // in the order received
  std::string url;                  // the address that answered
  bool bodyTruncated = false;       // the body went on past the request's maxBodyBytes

  // The value of a header, its name compared without regard to case; several
  // headers of one name are joined with ", ".
  std::optional<std::string> header(std::string_view name) const;
  bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

struct HttpResponse : HttpResponseHead {
  std::string body;
};

// A transport failure: no reply could be had, or reading it broke off.
class HttpError : public std::runtime_error {
 public:
  enum class Kind {
    cancelled,      // the caller's stop token asked to stop
    timedOut,       // a limit of HttpTimeouts was reached
    invalidURL,     // the address does not parse or is not http/https
    cannotConnect,  // host not found, connection refused
    tooManyRedirects,
    connectionLost,  // the peer went away, or the reply was malformed
    other,
  };
  HttpError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Splits a byte stream into lines at "\n", "\r\n" or a lone "\r"; the line breaks
// are not part of the lines. A piece of a line is kept until its end arrives.
class HttpLineSplitter {
 public:
  // Calls `onLine` for every line completed by `bytes`; stops early and returns
  // false when `onLine` does.
  bool feed(std::string_view bytes, const std::function<bool(std::string_view)>& onLine);
  // Hands out a last line that had no line break; returns what `onLine` did.
  bool finish(const std::function<bool(std::string_view)>& onLine);

 private:
  std::string pending_;
  bool afterCarriageReturn_ = false;
};

struct HttpClientOptions {
  bool followRedirects = true;
  long maxRedirects = 16;
};

// Callbacks of a streamed reply, called on the thread that sent the request.
struct HttpStreamCallbacks {
  // Once, with the final status and headers, before the first body bytes (or at
  // the end when there is no body). Return false to stop without reading on.
  std::function<bool(const HttpResponseHead&)> onResponse{};
  // With body bytes as they arrive. Return false to stop reading.
  std::function<bool(std::string_view)> onData{};
};

struct HttpLineCallbacks {
  std::function<bool(const HttpResponseHead&)> onResponse{};
  // With each line of the body, without its line break; the last line counts
  // even without one. Return false to stop reading.
  std::function<bool(std::string_view)> onLine{};
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  // The process-wide client with default options.
  static HttpClient& shared();

  // Sends the request and reads the whole reply, or the first maxBodyBytes of its
  // body. Any status is a reply; throws HttpError only when no reply could be had.
  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const;

  // Sends the request and hands out the reply as it arrives. Returns the head once
  // the reply has ended or a callback stopped it; a stop through `stop` throws
  // HttpError(cancelled) like any other broken transfer.
  HttpResponseHead stream(const HttpRequest& request, const HttpStreamCallbacks& callbacks,
                          std::stop_token stop = {}) const;

  // The same, line by line.
  HttpResponseHead streamLines(const HttpRequest& request, const HttpLineCallbacks& callbacks,
                               std::stop_token stop = {}) const;

 private:
  // One request without following redirects; with `redirectTo`, a redirect to be
  // followed is not delivered and its target is put there instead.
  HttpResponseHead transfer(const HttpRequest& request, const HttpStreamCallbacks& callbacks, std::stop_token stop,
                            std::optional<std::string>* redirectTo) const;

  HttpClientOptions options_;
};

// A body limit as people read it: "8 MiB", "64 KiB", "100 bytes".
std::string byteLimitText(std::size_t bytes);

// Whether `text` is an absolute URL with a scheme and a host, without spaces or NULs.
bool isValidURL(std::string_view text);

// Whether two absolute URLs have the same scheme, host and port (a missing port
// counts as the scheme's default).
bool sameOrigin(std::string_view a, std::string_view b);

// Where an absolute URL leads and as whom: its scheme, user, password, host and
// port (a missing port as the scheme's default), as the client reads them; the
// scheme and host lower-cased.
struct URLAuthority {
  std::string scheme;
  std::string user;
  std::string password;
  std::string host;
  std::string port;
  bool operator==(const URLAuthority&) const = default;
};

// The authority of an absolute URL, or nothing when `text` is not one.
std::optional<URLAuthority> urlAuthority(std::string_view text);

// The host name of an absolute URL, or nothing.
std::optional<std::string> urlHost(std::string_view text);

}  // namespace platform
