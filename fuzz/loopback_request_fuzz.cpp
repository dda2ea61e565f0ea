// libFuzzer entry for the sign-in listener's request reader, which reads whatever a
// local program sends to its port on 127.0.0.1. The bytes arrive through a real
// socket, closed after them. The reader must return a request target or nothing,
// without crashing or hanging; a target it returns is one valid UTF-8 word of the
// request line, and its query decodes or is refused.
//   loopback_request_fuzz -max_total_time=300 corpus/ fuzz/loopback-seeds/
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnLoopbackHTTP.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // more than the socket holds: the rest is never sent
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(ends[1], SHUT_WR);
  const auto target =
      tarnkit::TarnLoopbackHTTP::readRequestTarget(ends[0], std::chrono::steady_clock::now() + std::chrono::seconds(2));
  ::close(ends[0]);
  ::close(ends[1]);
  if (!target) return 0;
  if (!platform::text::isValidUTF8(*target)) std::abort();
  if (target->empty() || target->find(' ') != std::string::npos) std::abort();
  const std::size_t question = target->find('?');
  if (question != std::string::npos) (void)platform::decodedQuery(std::string_view(*target).substr(question + 1));
  return 0;
}
