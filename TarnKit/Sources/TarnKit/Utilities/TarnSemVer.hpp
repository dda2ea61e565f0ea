// A strict MAJOR.MINOR.PATCH version and the release policy that allows only
// single +1 steps. Release tooling and the app version's `semVer` use it.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Utilities/TarnVersionBumpKind.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

struct TarnSemVer {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;

  TarnSemVer() = default;
  // Negative numbers are raised to 0, so versions built in code are never negative.
  TarnSemVer(std::int64_t major, std::int64_t minor, std::int64_t patch);

  // Trims the text, drops one leading "v" or "V", then needs exactly three
  // non-negative base-10 numbers; anything else (suffixes, inner blanks) is none.
  static std::optional<TarnSemVer> parsing(std::string_view text);
  // As parsing(), but throws TarnSemVerError (invalidFormat, text as passed).
  static TarnSemVer parse(std::string_view text);

  // The next version for a step of this kind. Throws std::overflow_error when the
  // number to raise is already the largest representable one.
  TarnSemVer bumped(TarnVersionBumpKind kind) const;

  // Throws TarnSemVerError: downgradeNotAllowed, multiStepJumpBlocked or
  // unexpectedBumpKind, checked in that order.
  static void validateTransition(const TarnSemVer& from, const TarnSemVer& to, TarnVersionBumpKind kind);

  std::string description() const;  // "1.4.0"

  // Keyed {"major","minor","patch"}; decoding takes the numbers as they stand.
  static TarnSemVer fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnSemVer&, const TarnSemVer&) = default;
  friend auto operator<=>(const TarnSemVer&, const TarnSemVer&) = default;
};

}  // namespace tarnkit

template <>
struct std::hash<tarnkit::TarnSemVer> {
  std::size_t operator()(const tarnkit::TarnSemVer& v) const noexcept;
};
