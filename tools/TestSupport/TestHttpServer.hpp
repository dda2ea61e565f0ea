// A scriptable HTTP server on 127.0.0.1 for tests that need a real peer: each
// route answers with a scripted status, headers and body, or with chunks sent
// one by one after delays, optionally holding the connection open afterwards.
// Every request is recorded with its exact bytes as they arrived on the wire,
// and the server notices when a client drops its connection.
//
// cpp-httplib does the HTTP; in front of it sits a small relay that owns the
// public port, so the recorded bytes are the client's own and a client's
// disconnect is seen even while a reply is being held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

struct TestHttpChunk {
  std::string data;                    // an empty chunk only waits
  std::chrono::milliseconds delay{0};  // wait before sending it
};

struct TestHttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};                      // sent whole with Content-Length, or as the first chunk
  std::vector<TestHttpChunk> chunks{};     // when any: chunked transfer encoding
  bool holdOpen = false;                   // after the chunks, keep the reply open until the
                                           // client leaves or the server stops
  std::chrono::milliseconds headDelay{0};  // wait this long before answering at all

  static TestHttpReply json(std::string body, int status = 200);
};

struct TestHttpRequest {
  std::string method;
  std::string target;                                        // path and query as sent
  std::string path;                                          // decoded path without the query
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;                                          // decoded body
  std::string raw;                                           // the request line, headers and body exactly as received

  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t headerCount(std::string_view name) const;
};

class TestHttpServer {
 public:
  using Handler = std::function<TestHttpReply(const TestHttpRequest&)>;

  TestHttpServer();  // listening on 127.0.0.1 at a free port
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const;

  // Answers `method` requests for `path` (without query); unrouted requests get 404.
  void on(const std::string& method, const std::string& path, TestHttpReply reply);
  void on(const std::string& method, const std::string& path, Handler handler);

  std::vector<TestHttpRequest> requests() const;
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Connections whose client closed them (seen while or after they were served).
  std::size_t clientClosedConnections() const;
  bool waitForClientClosed(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Connection;  // one relayed connection

 private:
  void acceptLoop();
  void relay(std::shared_ptr<Connection> connection);
  TestHttpRequest record(const std::string& method, const std::string& target, const std::string& path,
                         const std::string& body, int backendPort);
  // Waits until `delay` passed (true), or the server stops or the client left (false).
  bool pause(const std::shared_ptr<Connection>& connection, std::chrono::milliseconds delay);
  std::shared_ptr<Connection> connectionFor(int backendPort) const;

  std::unique_ptr<httplib::Server> server_;
  int backendPort_ = 0;
  int listenFd_ = -1;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<TestHttpRequest> requests_;
  std::map<int, std::shared_ptr<Connection>> byBackendPort_;
  std::size_t clientClosed_ = 0;
  std::vector<std::jthread> relays_;

  std::jthread serverThread_;
  std::jthread acceptThread_;
};

}  // namespace testsupport
