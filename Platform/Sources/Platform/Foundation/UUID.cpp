// Version-4 identifiers from the kernel's secure random source, and their text form.
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/Text.hpp"

#include <sys/random.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {
namespace {

// Positions of the hyphens in "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

// getrandom(2) blocks only until the kernel's pool is first seeded, early in
// boot, and needs no set-up, unlike a user-space generator seeded on first use.
void secureRandomBytes(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = ::getrandom(bytes, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "secure random source failed");
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

UUID::UUID() {
  secureRandomBytes(bytes_.data(), bytes_.size());
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = text::hexDigitValue(text[i]);
    if (v < 0) return std::nullopt;
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | v);
    ++nibble;
  }
  return UUID(bytes);
}

bool UUID::isWritten(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isHyphenPosition(i) ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string UUID::string() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes_[i] >> 4]);
    out.push_back(digits[bytes_[i] & 0x0F]);
  }
  return out;
}

}  // namespace platform

std::size_t std::hash<platform::UUID>::operator()(const platform::UUID& u) const noexcept {
  // FNV-1a over the sixteen bytes: cheap, and the bytes are random already.
  std::uint64_t h = 14695981039346656037ull;
  for (auto b : u.bytes()) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}
