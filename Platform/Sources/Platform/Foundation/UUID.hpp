// Universally unique identifiers: random (version 4) from secure random bytes,
// written in upper case as the stored files carry them, read in either case.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UUID {
 public:
  UUID();  // a new random identifier
  explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  static std::optional<UUID> parse(std::string_view text);  // 8-4-4-4-12 hex, any case

  std::string string() const;  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
  // Whether `text` is exactly what string() writes for some UUID.
  static bool isWritten(std::string_view text);
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend auto operator<=>(const UUID&, const UUID&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_;
};

// Fills `size` bytes from the system's secure random source; throws on failure.
void secureRandomBytes(void* out, std::size_t size);

}  // namespace platform

template <>
struct std::hash<platform::UUID> {
  std::size_t operator()(const platform::UUID& u) const noexcept;
};
