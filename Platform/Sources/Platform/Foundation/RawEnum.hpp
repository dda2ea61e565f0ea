// String raw values for plain enumerations, from one table per enumeration:
//
//   template <> struct platform::RawValues<Color> {
//     static constexpr std::pair<Color, std::string_view> table[] = {
//         {Color::red, "red"}, {Color::green, "green"}};
//   };
//
// rawValue/fromRawValue then work, and so does JSON coding of the enum.
#pragma once

#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

template <class E>
struct RawValues;

template <class E>
concept RawEnum = requires {
  RawValues<E>::table;
};

template <RawEnum E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [e, raw] : RawValues<E>::table)
    if (e == value) return raw;
  return {};
}

template <RawEnum E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
  for (const auto& [e, r] : RawValues<E>::table)
    if (r == raw) return e;
  return std::nullopt;
}

// Every case in table order.
template <RawEnum E>
constexpr auto allCases() {
  constexpr auto n = std::size(RawValues<E>::table);
  std::array<E, n> out{};
  for (std::size_t i = 0; i < n; ++i) out[i] = RawValues<E>::table[i].first;
  return out;
}

}  // namespace platform
