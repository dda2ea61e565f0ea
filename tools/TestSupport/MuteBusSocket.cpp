/*
 * A background thread accepts connections and keeps their descriptors without reading or writing.
 * The destructor stops that thread first and then closes what it collected.
 */
#include "TestSupport/MuteBusSocket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

MuteBusSocket::MuteBusSocket(std::filesystem::path path) : path_(std::move(path)) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // Equal length is refused too, since the terminating null needs a byte: a 108-byte sun_path
  // holds 107 characters.
  if (path_.string().size() >= sizeof where.sun_path)
    throw std::runtime_error("socket path too long: " + path_.string());
  std::strncpy(where.sun_path, path_.c_str(), sizeof where.sun_path - 1);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      ::listen(listenFd_, 16) != 0) {
    if (listenFd_ >= 0) ::close(listenFd_);
    throw std::runtime_error("cannot listen on " + path_.string());
  }
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

MuteBusSocket::~MuteBusSocket() {
  thread_.request_stop();
  // The join must come before the loop below, because peers_ has no lock.
  thread_.join();
  for (int peer : peers_) ::close(peer);
  ::close(listenFd_);
}

void MuteBusSocket::serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd ready{.fd = listenFd_, .events = POLLIN, .revents = 0};
    // The 50 ms timeout lets an idle thread notice a stop request.
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    peers_.push_back(peer);
    ++accepted_;
  }
}

}  // namespace testsupport
