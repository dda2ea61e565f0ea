/*
 * Parses, raises, compares and prints three-part versions, and enforces the step policy. The
 * policy check computes the one version that the declared kind allows and accepts only that; the
 * rest of its work is choosing which error describes the refusal. Versions from text or the
 * three-number constructor are never negative, while JSON decoding keeps the numbers it finds.
 */
#include "TarnKit/Utilities/TarnSemVer.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Utilities/TarnSemVerError.hpp"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <vector>

namespace tarnkit {
namespace {

// The standard integer reading: an optional sign, then decimal digits only.
std::optional<std::int64_t> readInteger(std::string_view text) {
  // from_chars accepts a minus but no plus, so one plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Reading must stop exactly at the end of the text: "3-beta" stops after the 3 and is refused,
  // as is a number beyond 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Adding 1 to the largest value would be signed overflow, which is undefined, hence the check
// before the addition.
std::int64_t raised(std::int64_t value) {
  if (value == std::numeric_limits<std::int64_t>::max())
    throw std::overflow_error("version number " + std::to_string(value) + " cannot be raised");
  return value + 1;
}

// Differences of decoded versions may exceed the 64-bit range, so they are formed
// in 128 bits.
__int128 difference(std::int64_t to, std::int64_t from) {
  return static_cast<__int128>(to) - static_cast<__int128>(from);
}

}  // namespace

TarnSemVer::TarnSemVer(std::int64_t major, std::int64_t minor, std::int64_t patch) {
  this->major = major < 0 ? 0 : major;
  this->minor = minor < 0 ? 0 : minor;
  this->patch = patch < 0 ? 0 : patch;
}

std::optional<TarnSemVer> TarnSemVer::parsing(std::string_view text) {
  std::string trimmed = platform::text::trimmed(text);
  std::string_view rest = trimmed;
  if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);

  std::vector<std::string_view> pieces;
  while (true) {
    auto dot = rest.find('.');
    pieces.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (pieces.size() != 3) return std::nullopt;

  std::int64_t numbers[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = readInteger(pieces[i]);
    if (!value || *value < 0) return std::nullopt;
    numbers[i] = *value;
  }
  return TarnSemVer(numbers[0], numbers[1], numbers[2]);
}

TarnSemVer TarnSemVer::parse(std::string_view text) {
  if (auto version = parsing(text)) return *version;
  throw TarnSemVerError(TarnSemVerError::InvalidFormat{std::string(text)});
}

// Numbers below the raised one restart at 0: from 1.4.7, patch gives 1.4.8, minor 1.5.0 and major
// 2.0.0. A build step leaves the version as it is.
TarnSemVer TarnSemVer::bumped(TarnVersionBumpKind kind) const {
  switch (kind) {
    case TarnVersionBumpKind::build: return *this;
    case TarnVersionBumpKind::patch: return TarnSemVer(major, minor, raised(patch));
    case TarnVersionBumpKind::minor: return TarnSemVer(major, raised(minor), 0);
    case TarnVersionBumpKind::major: return TarnSemVer(raised(major), 0, 0);
  }
  return *this;
}

void TarnSemVer::validateTransition(const TarnSemVer& from, const TarnSemVer& to, TarnVersionBumpKind kind) {
  if (to < from) throw TarnSemVerError(TarnSemVerError::DowngradeNotAllowed{from.description(), to.description()});

  std::optional<TarnSemVer> expected;
  try {
    expected = from.bumped(kind);
  } catch (const std::overflow_error&) {
    // No version can follow the largest number, so `to` is not the expected step.
  }
  if (expected && to == *expected) return;

  // A lower number is compared only when those above it are equal, since it restarts after a
  // raise. 1.4.7 to 1.6.0 is a multi-step jump; 1.4.7 to 2.3.0 declared as major is not, but it
  // differs from 2.0.0 and so ends as an unexpected kind.
  const bool multiStep = difference(to.major, from.major) >= 2 ||
                         (to.major == from.major && difference(to.minor, from.minor) >= 2) ||
                         (to.major == from.major && to.minor == from.minor && difference(to.patch, from.patch) >= 2);
  if (multiStep) throw TarnSemVerError(TarnSemVerError::MultiStepJumpBlocked{from.description(), to.description()});
  throw TarnSemVerError(TarnSemVerError::UnexpectedBumpKind{kind, from.description(), to.description()});
}

std::string TarnSemVer::description() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

TarnSemVer TarnSemVer::fromJSON(const platform::Json& json) {
  platform::JsonReader reader(json);
  TarnSemVer version;
  // The fields are set directly, bypassing the constructor that raises negatives to 0.
  version.major = reader.required<std::int64_t>("major");
  version.minor = reader.required<std::int64_t>("minor");
  version.patch = reader.required<std::int64_t>("patch");
  return version;
}

platform::Json TarnSemVer::toJSON() const {
  return platform::Json{{"major", major}, {"minor", minor}, {"patch", patch}};
}

}  // namespace tarnkit

// Multiplying between the fields makes their order count, so 1.2.0 and 2.1.0 are mixed
// differently. It covers the same three fields as equality, as hashed containers require.
std::size_t std::hash<tarnkit::TarnSemVer>::operator()(const tarnkit::TarnSemVer& v) const noexcept {
  std::size_t h = std::hash<std::int64_t>()(v.major);
  h = h * 1'000'003u ^ std::hash<std::int64_t>()(v.minor);
  return h * 1'000'003u ^ std::hash<std::int64_t>()(v.patch);
}
