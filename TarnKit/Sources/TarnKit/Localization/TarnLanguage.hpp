// The 37 interface languages, the stored language preference and tag matching.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

class TarnLanguage {
 public:
  // Declaration order is the order of allCases() and of matching.
  enum Code : std::uint8_t {
    ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it, ja,
    ko, ms, nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant,
  };
  static constexpr std::size_t count = 37;

  constexpr TarnLanguage(Code code) : code_(code) {}
  constexpr operator Code() const { return code_; }  // usable in switch
  constexpr Code code() const { return code_; }

  static const std::array<TarnLanguage, count>& allCases();
  static std::optional<TarnLanguage> fromRawValue(std::string_view raw);

  // The active language: the stored preference, else the system's; never cached.
  static TarnLanguage current();

  std::string_view rawValue() const;  // "pt-BR"

 private:
  Code code_;
};

}  // namespace tarnkit
