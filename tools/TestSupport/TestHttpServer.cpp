#include "TestSupport/TestHttpServer.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

// A client's connection and its partner to the backend. The relay thread uses and closes the
// descriptors; `raw`, `consumed` and the flags are shared with handler threads under the server's
// mutex. Shared ownership keeps it valid for a reply still being produced after the relay has
// ended.
struct TestHttpServer::Connection {
  int clientFd = -1;
  int backendFd = -1;
  std::string raw;           // every byte the client sent
  std::size_t consumed = 0;  // bytes already matched to recorded requests
  bool clientClosed = false;
  // Set however the relay ended, by either side or by the server stopping, while clientClosed is
  // set only when the client left.
  bool ended = false;
};

namespace {

// The sizes are compared first, so std::equal cannot read past the end of `b`. The casts are
// needed because tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmedSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end
    // the whole test program. A send may also take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname reads back below, so servers running
  // side by side do not collide.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Connects to the backend and returns the descriptor and its local port.
int connectLoopback(int port, int& localPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The backend reports this same number as the request's remote_port, which makes it the key in
  // byBackendPort_.
  localPort = ntohs(address.sin_port);
  return fd;
}

// Length of the body that starts at `from`, by Content-Length or chunked framing;
// what is there when the framing cannot be read.
std::size_t bodyLength(const std::string& raw, std::size_t from, const TestHttpRequest& request) {
  if (auto length = request.header("Content-Length")) {
    // Cut to the bytes present, so the caller can never take a range past the end of `raw`.
    return std::min<std::size_t>(std::stoul(*length), raw.size() - from);
  }
  auto encoding = request.header("Transfer-Encoding");
  if (!encoding || !equalsIgnoringCase(*encoding, "chunked")) return 0;
  // Walks the chunks by their hexadecimal sizes. For "5\r\nhello\r\n0\r\n\r\n" the first size line
  // ends at 1, the data starts at 3 and the next size line at 10; size 0 then leads to the blank
  // line, and the length is 15.
  std::size_t at = from;
  for (;;) {
    auto lineEnd = raw.find("\r\n", at);
    if (lineEnd == std::string::npos) return raw.size() - from;
    std::size_t size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
    at = lineEnd + 2;
    if (size == 0) {
      // The search starts at the line break of the zero size itself, so it finds the end at once
      // when no trailer fields follow, and passes over them when they do.
      auto end = raw.find("\r\n\r\n", at - 2);
      return (end == std::string::npos ? raw.size() : end + 4) - from;
    }
    // Skips the chunk's data and the two bytes of the line break after it.
    at += size + 2;
    if (at > raw.size()) return raw.size() - from;
  }
}

}  // namespace

TestHttpReply TestHttpReply::json(std::string body, int status) {
  TestHttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json"}};
  reply.body = std::move(body);
  return reply;
}

// Returns the first field of that name; headerCount tells whether it was sent more than once.
std::optional<std::string> TestHttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

std::size_t TestHttpRequest::headerCount(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoringCase(h.first, name); }));
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {
  // The server waits this long for a connection's first request too, not only
  // for the next one: a client held up by a loaded machine between connecting
  // and sending would find the connection closed.
  server_->set_keep_alive_timeout(5);
  // Runs on a thread of httplib for each request. The request is recorded before its route is
  // looked up, so one that gets a 404 is recorded too, and waitForRequests may return before the
  // reply has been sent.
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    TestHttpRequest request = record(req.method, req.target, req.path, req.body, req.remote_port);
    auto connection = connectionFor(req.remote_port);
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = routes_.find({req.method, req.path});
      // The handler is copied under the lock and called without it, so it can use the server's own
      // methods, which take the same mutex, and a slow one does not hold up other connections.
      if (it != routes_.end()) handler = it->second;
    }
    TestHttpReply reply;
    if (handler) {
      reply = handler(request);
    } else {
      reply.status = 404;
      reply.body = "no route";
    }
    // A pause cut short means that the connection has ended or the server is stopping, so the
    // handler is done waiting.
    if (reply.headDelay.count() > 0 && !pause(connection, reply.headDelay)) {
      res.status = 503;
      return;
    }

    res.status = reply.status;
    std::string contentType;
    for (const auto& [name, value] : reply.headers) {
      // Kept apart because the chunked provider takes the type as an argument of its own, and
      // set_header adds a field rather than replacing one.
      if (equalsIgnoringCase(name, "Content-Type")) contentType = value;
      else res.set_header(name, value);
    }
    if (reply.chunks.empty() && !reply.holdOpen) {
      res.body = reply.body;
      if (!contentType.empty()) res.set_header("Content-Type", contentType);
      return;
    }
    std::vector<TestHttpChunk> chunks;
    // A body given along with chunks goes out first, without a delay.
    if (!reply.body.empty()) chunks.push_back({reply.body, {}});
    chunks.insert(chunks.end(), reply.chunks.begin(), reply.chunks.end());
    const bool hold = reply.holdOpen;
    // httplib calls this after dispatch has returned, so the lambda owns the chunks and a share of
    // the connection instead of referring to locals.
    res.set_chunked_content_provider(
        contentType.empty() ? "text/plain" : contentType,
        [this, connection, chunks = std::move(chunks), hold](std::size_t, httplib::DataSink& sink) {
          for (const auto& chunk : chunks) {
            // Returning false makes httplib give up the reply, so the client sees the body break
            // off. A chunk without data serves as a delay alone.
            if (chunk.delay.count() > 0 && !pause(connection, chunk.delay)) return false;
            if (!chunk.data.empty() && !sink.write(chunk.data.data(), chunk.data.size())) return false;
          }
          if (hold) {
            // The long wait ends as soon as the relay ends or the server stops.
            pause(connection, std::chrono::hours(24));
            return false;  // drop the connection without ending the body
          }
          sink.done();
          return true;
        });
  };
  // Routed handlers, unlike a pre-routing one, see the request body already read.
  server_->Get(".*", dispatch);
  server_->Post(".*", dispatch);
  server_->Put(".*", dispatch);
  server_->Patch(".*", dispatch);
  server_->Delete(".*", dispatch);
  server_->Options(".*", dispatch);

  // Bound before the accept thread starts, since acceptLoop connects each client to this port.
  backendPort_ = server_->bind_to_any_port("127.0.0.1");
  if (backendPort_ <= 0) throw std::runtime_error("cannot bind the test HTTP server");
  serverThread_ = std::jthread([this] { server_->listen_after_bind(); });
  // stop() does nothing to a server whose loop has not started yet, so the
  // destructor could wait for it forever: start serving before going on.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!server_->is_running()) throw std::runtime_error("the test HTTP server did not start");
  listenFd_ = listenOnLoopback(port_);
  acceptThread_ = std::jthread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  {
    // Set under the mutex, so a thread in pause cannot test the flag, miss the notification and
    // then sleep on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The accept thread is the one that adds relays, so it must be gone before they are collected.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  // No new relays can start now; each ends within one poll interval.
  std::vector<std::jthread> relays;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock but joined outside it: each relay locks the mutex as it ends, and
    // joining while holding it would deadlock.
    relays = std::move(relays_);
  }
  relays.clear();
  // By now the relays have closed the backend connections and the pauses are broken off, so
  // httplib's threads have nothing left to wait for.
  server_->stop();
  if (serverThread_.joinable()) serverThread_.join();
}

std::string TestHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestHttpServer::on(const std::string& method, const std::string& path, TestHttpReply reply) {
  on(method, path, [reply](const TestHttpRequest&) { return reply; });
}

void TestHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(handler);
}

std::vector<TestHttpRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool TestHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts all requests since the server started, so a second wait in the same test needs the
  // running total.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::size_t TestHttpServer::clientClosedConnections() const {
  std::lock_guard lock(mutex_);
  return clientClosed_;
}

bool TestHttpServer::waitForClientClosed(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return clientClosed_ >= count; });
}

void TestHttpServer::acceptLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd waiting{listenFd_, POLLIN, 0};
    // The 50 ms limit bounds how long a stop can go unnoticed, as nothing else wakes this poll.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    auto connection = std::make_shared<Connection>();
    connection->clientFd = client;
    int localPort = 0;
    connection->backendFd = connectLoopback(backendPort_, localPort);
    if (connection->backendFd < 0) {
      ::close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    // The connection is registered before its relay can forward a byte, so connectionFor finds it
    // when the first request arrives. A port number the system uses again replaces the older
    // entry.
    byBackendPort_[localPort] = connection;
    relays_.emplace_back([this, connection] { relay(connection); });
  }
}

void TestHttpServer::relay(std::shared_ptr<Connection> connection) {
  char buffer[16384];
  bool clientLeft = false;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    pollfd fds[2] = {{connection->clientFd, POLLIN, 0}, {connection->backendFd, POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) continue;
    // Hang-ups and errors go through recv as well, which then returns 0 or less and ends the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::recv(connection->clientFd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // The client closing only its sending side also reads as 0 and counts as having left.
        clientLeft = true;
        break;
      }
      {
        std::lock_guard lock(mutex_);
        // Kept before being forwarded, so once httplib has parsed a request its bytes are already
        // in `raw` for record.
        connection->raw.append(buffer, static_cast<std::size_t>(n));
      }
      if (!sendAll(connection->backendFd, buffer, static_cast<std::size_t>(n))) break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::recv(connection->backendFd, buffer, sizeof buffer, 0);
      // The backend ending the connection is not counted as the client closing it.
      if (n <= 0) break;
      if (!sendAll(connection->clientFd, buffer, static_cast<std::size_t>(n))) {
        clientLeft = true;
        break;
      }
    }
  }
  ::close(connection->clientFd);
  ::close(connection->backendFd);
  {
    std::lock_guard lock(mutex_);
    connection->ended = true;
    if (clientLeft) {
      connection->clientClosed = true;
      ++clientClosed_;
    }
  }
  changed_.notify_all();
}

std::shared_ptr<TestHttpServer::Connection> TestHttpServer::connectionFor(int backendPort) const {
  std::lock_guard lock(mutex_);
  auto it = byBackendPort_.find(backendPort);
  return it == byBackendPort_.end() ? nullptr : it->second;
}

// Header fields come from the kept bytes, in the order and spelling the client used. Without a
// known connection `headers` and `raw` stay empty, while the method, target, path and body are
// still recorded.
TestHttpRequest TestHttpServer::record(const std::string& method, const std::string& target, const std::string& path,
                                       const std::string& body, int backendPort) {
  TestHttpRequest request{.method = method, .target = target, .path = path, .headers = {}, .body = body, .raw = {}};
  auto connection = connectionFor(backendPort);
  {
    std::lock_guard lock(mutex_);
    if (connection) {
      const std::string& raw = connection->raw;
      // Requests on a kept-alive connection follow one another in `raw`: after one with a 120-byte
      // head, blank line included, and a 30-byte body, the next starts 150 bytes further on.
      std::size_t start = connection->consumed;
      std::size_t headEnd = raw.find("\r\n\r\n", start);
      if (headEnd != std::string::npos) {
        // A view into `raw`, valid only while the lock is held, since the relay may append and
        // move the buffer.
        std::string_view head(raw.data() + start, headEnd - start);
        // Starts at the end of the request line, which is not a header field. On the last field
        // lineEnd is npos, and that ends the loop.
        std::size_t lineStart = head.find("\r\n");
        while (lineStart != std::string_view::npos) {
          lineStart += 2;
          std::size_t lineEnd = head.find("\r\n", lineStart);
          std::string_view line =
              head.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
          auto colon = line.find(':');
          if (colon != std::string_view::npos) {
            request.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(trimmedSpaces(line.substr(colon + 1))));
          }
          lineStart = lineEnd;
        }
        // bodyLength reads the framing from the request's headers, so they must be filled in by
        // now.
        std::size_t end = headEnd + 4 + bodyLength(raw, headEnd + 4, request);
        request.raw = raw.substr(start, end - start);
        connection->consumed = end;
      }
    }
    requests_.push_back(request);
  }
  changed_.notify_all();
  return request;
}

bool TestHttpServer::pause(const std::shared_ptr<Connection>& connection, std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The condition is tested again after every notification, as changed_ also signals new requests
  // and other connections. With a null connection only the server stopping interrupts the wait.
  bool interrupted = changed_.wait_for(lock, delay, [&] { return stopping_ || (connection && connection->ended); });
  return !interrupted;
}

}  // namespace testsupport
