// Provisional: replaced by the full implementation of the language set.
#include "TarnKit/Localization/TarnLanguage.hpp"

namespace tarnkit {

namespace {
constexpr std::string_view kCodes[TarnLanguage::count] = {
    "ar", "az", "bg", "ca", "cs", "da", "de", "el", "en", "es", "fa", "fi", "fr",
    "he", "hi", "hr", "hu", "id", "it", "ja", "ko", "ms", "nb", "nl", "pl", "pt-BR",
    "pt-PT", "ro", "ru", "sk", "sv", "th", "tr", "uk", "vi", "zh-Hans", "zh-Hant"};
}

const std::array<TarnLanguage, TarnLanguage::count>& TarnLanguage::allCases() {
  static const auto all = [] {
    std::array<TarnLanguage, count> a{{TarnLanguage::ar, TarnLanguage::az, TarnLanguage::bg, TarnLanguage::ca,
        TarnLanguage::cs, TarnLanguage::da, TarnLanguage::de, TarnLanguage::el, TarnLanguage::en, TarnLanguage::es,
        TarnLanguage::fa, TarnLanguage::fi, TarnLanguage::fr, TarnLanguage::he, TarnLanguage::hi, TarnLanguage::hr,
        TarnLanguage::hu, TarnLanguage::id, TarnLanguage::it, TarnLanguage::ja, TarnLanguage::ko, TarnLanguage::ms,
        TarnLanguage::nb, TarnLanguage::nl, TarnLanguage::pl, TarnLanguage::ptBR, TarnLanguage::ptPT, TarnLanguage::ro,
        TarnLanguage::ru, TarnLanguage::sk, TarnLanguage::sv, TarnLanguage::th, TarnLanguage::tr, TarnLanguage::uk,
        TarnLanguage::vi, TarnLanguage::zhHans, TarnLanguage::zhHant}};
    return a;
  }();
  return all;
}

std::optional<TarnLanguage> TarnLanguage::fromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < count; ++i)
    if (kCodes[i] == raw) return TarnLanguage(static_cast<Code>(i));
  return std::nullopt;
}

TarnLanguage TarnLanguage::current() { return en; }

std::string_view TarnLanguage::rawValue() const { return kCodes[code_]; }

}  // namespace tarnkit
