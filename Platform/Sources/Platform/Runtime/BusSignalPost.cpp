#include "Platform/Runtime/BusSignalPost.hpp"

#include "Platform/Files/Paths.hpp"
#include "Platform/Net/URLEncoding.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// What is left of busAnswerLimit for one exchange, and the stop that ends it
// sooner.
class Budget {
 public:
  explicit Budget(std::stop_token stop) : until_(Clock::now() + busAnswerLimit), stop_(std::move(stop)) {}

  bool over() const { return stop_.stop_requested() || Clock::now() >= until_; }
  // The next wait: what is left, in slices short enough to see a stop soon.
  std::chrono::milliseconds slice() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until_ - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(50));
  }

 private:
  Clock::time_point until_;
  std::stop_token stop_;
};

// ---- the connection ------------------------------------------------------------

// A connection whose every wait (connect, send, receive) ends with the budget.
class Socket {
 public:
  Socket(const std::string& address, const Budget& budget) : budget_(budget) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (address.empty() || address.size() >= sizeof where.sun_path) return;
    std::memcpy(where.sun_path, address.data(), address.size());
    // An abstract name is as long as it is; a path ends with its terminator.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + (address[0] == '\0' ? 0 : 1));
    while (!budget_.over()) {
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return;
      // A listener whose queue is full keeps a connect waiting (for the send
      // time-out at most): it is tried again while there is time.
      limitSends();
      if (::connect(fd_, reinterpret_cast<const sockaddr*>(&where), length) == 0) return;
      const int error = errno;
      ::close(fd_);
      fd_ = -1;
      if (error != EAGAIN && error != EINTR) return;
    }
    timedOut_ = true;
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool connected() const { return fd_ >= 0; }
  // The budget ran out (or was stopped) in a wait for the bus.
  bool timedOut() const { return timedOut_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (budget_.over()) {
        timedOut_ = true;
        return false;
      }
      limitSends();
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Appends what arrives within the budget to `into`; false on end, error or time-out.
  bool receive(std::string& into) {
    for (;;) {
      if (budget_.over()) {
        timedOut_ = true;
        return false;
      }
      pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(budget_.slice().count()));
      if (polled < 0 && errno != EINTR) return false;
      if (polled > 0) break;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

 private:
  void limitSends() const {
    const auto slice = budget_.slice();
    const timeval limit{.tv_sec = 0, .tv_usec = static_cast<suseconds_t>(slice.count() * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }

  const Budget& budget_;
  int fd_ = -1;
  bool timedOut_ = false;
};

// ---- messages (little-endian, protocol version 1) ---------------------------

enum : std::uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };
enum : std::uint8_t { kPath = 1, kInterface = 2, kMember = 3, kReplySerial = 5, kDestination = 6, kSignature = 8 };

class Writer {
 public:
  std::string bytes;

  void align(std::size_t n) {
    while (bytes.size() % n != 0) bytes.push_back('\0');
  }
  void byte(std::uint8_t b) { bytes.push_back(static_cast<char>(b)); }
  void uint32(std::uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void string(std::string_view s) {  // also an object path
    uint32(static_cast<std::uint32_t>(s.size()));
    bytes.append(s);
    bytes.push_back('\0');
  }
  void signature(std::string_view s) {
    byte(static_cast<std::uint8_t>(s.size()));
    bytes.append(s);
    bytes.push_back('\0');
  }
  void field(std::uint8_t code, char type, std::string_view value) {
    align(8);
    byte(code);
    signature(std::string_view(&type, 1));
    if (type == 'g') {
      signature(value);
    } else {
      string(value);
    }
  }
};

struct Message {
  std::uint8_t type;
  std::string path, interface, member, destination;
  std::string body;  // already marshalled
  std::string bodySignature;
};

std::string marshal(const Message& m, std::uint32_t serial) {
  Writer w;
  w.byte('l');
  w.byte(m.type);
  w.byte(0);  // flags
  w.byte(1);  // version
  w.uint32(static_cast<std::uint32_t>(m.body.size()));
  w.uint32(serial);
  Writer fields;
  fields.bytes.assign(16, '\0');  // so that alignment counts from the message's start
  fields.field(kPath, 'o', m.path);
  if (!m.interface.empty()) fields.field(kInterface, 's', m.interface);
  fields.field(kMember, 's', m.member);
  if (!m.destination.empty()) fields.field(kDestination, 's', m.destination);
  if (!m.bodySignature.empty()) fields.field(kSignature, 'g', m.bodySignature);
  w.uint32(static_cast<std::uint32_t>(fields.bytes.size() - 16));
  w.bytes.append(fields.bytes, 16);
  w.align(8);
  return w.bytes + m.body;
}

std::uint32_t readUint32(std::string_view bytes, std::size_t at, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    v |= static_cast<std::uint32_t>(b) << (little ? 8 * i : 8 * (3 - i));
  }
  return v;
}

std::size_t alignedTo(std::size_t at, std::size_t n) { return (at + n - 1) / n * n; }

struct Received {
  std::uint8_t type = 0;
  std::optional<std::uint32_t> replySerial;
};

// Takes one whole message off the front of `buffer`, when one has arrived; its
// type and the serial it answers, or a type of 0 for one that cannot be read.
std::optional<Received> takeMessage(std::string& buffer) {
  if (buffer.size() < 16) return std::nullopt;
  const bool little = buffer[0] == 'l';
  const std::size_t fieldsLength = readUint32(buffer, 12, little);
  const std::size_t bodyLength = readUint32(buffer, 4, little);
  if (fieldsLength > (1u << 26) || bodyLength > (1u << 27)) return Received{};
  const std::size_t bodyStart = alignedTo(16 + fieldsLength, 8);
  if (buffer.size() < bodyStart + bodyLength) return std::nullopt;
  Received out;
  out.type = static_cast<std::uint8_t>(buffer[1]);
  // Header fields: (code, variant) structs, 8-aligned, each variant a single type.
  std::size_t at = 16;
  const std::size_t end = 16 + fieldsLength;
  while (at < end) {
    at = alignedTo(at, 8);
    if (at + 3 > end) break;
    const auto code = static_cast<std::uint8_t>(buffer[at]);
    const std::size_t signatureLength = static_cast<std::uint8_t>(buffer[at + 1]);
    if (signatureLength != 1 || at + 4 > end) return Received{};
    const char type = buffer[at + 2];
    at += 4;
    if (type == 'u') {
      at = alignedTo(at, 4);
      if (at + 4 > end) return Received{};
      if (code == kReplySerial) out.replySerial = readUint32(buffer, at, little);
      at += 4;
    } else if (type == 's' || type == 'o') {
      at = alignedTo(at, 4);
      if (at + 4 > end) return Received{};
      at += 4 + readUint32(buffer, at, little) + 1;
    } else if (type == 'g') {
      if (at + 1 > end) return Received{};
      at += 1 + static_cast<std::uint8_t>(buffer[at]) + 1;
    } else {
      return Received{};
    }
  }
  buffer.erase(0, bodyStart + bodyLength);
  return out;
}

bool authenticate(Socket& bus) {
  const std::string uid = std::to_string(::getuid());
  std::string hexUid;
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : uid) {
    hexUid.push_back(hex[c >> 4]);
    hexUid.push_back(hex[c & 0xF]);
  }
  if (!bus.send(std::string_view("\0AUTH EXTERNAL ", 15)) || !bus.send(hexUid + "\r\n")) return false;
  std::string reply;
  while (reply.find("\r\n") == std::string::npos) {
    if (reply.size() > 512 || !bus.receive(reply)) return false;
  }
  return reply.starts_with("OK ") && reply.size() == reply.find("\r\n") + 2;
}

// Reads until the answer to `serial` arrives; true when it is a return.
bool awaitReply(Socket& bus, std::uint32_t serial) {
  std::string buffer;
  for (;;) {
    while (auto message = takeMessage(buffer)) {
      if (message->type == 0) return false;
      if (message->replySerial == serial) return message->type == kMethodReturn;
    }
    if (!bus.receive(buffer)) return false;
  }
}

}  // namespace

std::optional<std::string> runtimeBusSocket() {
  // Read here rather than asked of GLib, so that a command posting one notice
  // does not load it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path folder = runtime != nullptr && *runtime != '\0' ? runtime : paths::caches();
  const std::filesystem::path socket = folder / "bus";
  std::error_code ec;
  if (!std::filesystem::exists(socket, ec)) return std::nullopt;
  return socket.string();
}

std::optional<std::string> sessionBusSocket() {
  const char* variable = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (variable == nullptr || *variable == '\0') {
    return runtimeBusSocket();
  }
  std::string_view address(variable);
  address = address.substr(0, address.find(';'));  // the first of several
  if (!address.starts_with("unix:")) return std::nullopt;
  address.remove_prefix(5);
  std::optional<std::string> path;
  while (!address.empty()) {
    const std::string_view pair = address.substr(0, address.find(','));
    address.remove_prefix(std::min(address.size(), pair.size() + 1));
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    const auto value = percentDecoded(pair.substr(equals + 1));  // an address escapes bytes as %xx
    if (!value) return std::nullopt;
    if (key == "path") {
      path = *value;
    } else if (key == "abstract") {
      path = std::string(1, '\0') + *value;
    } else if (key != "guid") {
      return std::nullopt;  // tmpdir, dir, runtime: a server's addresses, not a client's
    }
  }
  return path;
}

BusSignalPosting postBusSignal(const std::string& socketAddress, const BusSignal& signal, std::stop_token stop) {
  const Budget budget(std::move(stop));
  Socket bus(socketAddress, budget);
  const auto notPosted = [&] { return bus.timedOut() ? BusSignalPosting::unanswered : BusSignalPosting::refused; };
  if (!bus.connected() || !authenticate(bus)) return notPosted();
  const Message hello{.type = kMethodCall,
                      .path = "/org/freedesktop/DBus",
                      .interface = "org.freedesktop.DBus",
                      .member = "Hello",
                      .destination = "org.freedesktop.DBus",
                      .body = {},
                      .bodySignature = {}};
  // The bus must have taken Hello before it routes anything from us.
  if (!bus.send("BEGIN\r\n" + marshal(hello, 1)) || !awaitReply(bus, 1)) return notPosted();

  Writer body;
  body.string(signal.first);
  body.string(signal.second);
  const Message notice{.type = kSignal,
                       .path = signal.path,
                       .interface = signal.interface,
                       .member = signal.member,
                       .destination = {},
                       .body = body.bytes,
                       .bodySignature = "ss"};
  const Message ping{.type = kMethodCall,
                     .path = "/org/freedesktop/DBus",
                     .interface = "org.freedesktop.DBus.Peer",
                     .member = "Ping",
                     .destination = "org.freedesktop.DBus",
                     .body = {},
                     .bodySignature = {}};
  if (!bus.send(marshal(notice, 2))) return notPosted();
  // Sent: from here on the signal may have been routed, so it is never posted
  // again. The bus handles a connection's messages in order; the Ping's answer
  // says the signal went out before the connection closes.
  (void)bus.send(marshal(ping, 3));
  (void)awaitReply(bus, 3);
  return BusSignalPosting::posted;
}

}  // namespace platform
