// A session bus that is there and says nothing, as a stale or stuck one: a Unix
// socket that takes every connection and never reads from it or answers. What it
// accepted stays open until it is destroyed, so a client waits as it would on
// such a bus rather than seeing the connection close.
#pragma once

#include <atomic>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class MuteBusSocket {
 public:
  // Listens on `path`; throws std::runtime_error when it cannot.
  explicit MuteBusSocket(std::filesystem::path path);
  ~MuteBusSocket();
  MuteBusSocket(const MuteBusSocket&) = delete;
  MuteBusSocket& operator=(const MuteBusSocket&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The bus address naming it, for DBUS_SESSION_BUS_ADDRESS.
  std::string address() const { return "unix:path=" + path_.string(); }
  // How many connections it has taken.
  int accepted() const { return accepted_; }

 private:
  void serve(std::stop_token stop);

  std::filesystem::path path_;
  int listenFd_ = -1;
  std::vector<int> peers_;  // the serving thread's until it has ended
  std::atomic<int> accepted_{0};
  std::jthread thread_;
};

}  // namespace testsupport
