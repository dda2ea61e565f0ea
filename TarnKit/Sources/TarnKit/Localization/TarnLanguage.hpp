// The 37 interface languages of the kit, the per-app language preference and the
// matcher that maps any language tag (a stored preference, an entry of the
// system's language list) onto the set. Every producer of user-visible text asks
// current() which language to use; language pickers and menus use sortedCases(),
// the names and the setters, and live views observe tarnLanguageDidChange.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// Posted on the default notification center, with the newly effective
// language's code as object, whenever the interface language is chosen.
inline constexpr std::string_view tarnLanguageDidChange = "com.tarnhouse.languageDidChange";

enum class TarnLayoutDirection { leftToRight, rightToLeft };

class TarnLanguage {
 public:
  // Declaration order is the order of allCases() and of matching.
  enum Code : std::uint8_t {
    ar,
    az,
    bg,
    ca,
    cs,
    da,
    de,
    el,
    en,
    es,
    fa,
    fi,
    fr,
    he,
    hi,
    hr,
    hu,
    id,
    it,
    ja,
    ko,
    ms,
    nb,
    nl,
    pl,
    ptBR,
    ptPT,
    ro,
    ru,
    sk,
    sv,
    th,
    tr,
    uk,
    vi,
    zhHans,
    zhHant,
  };
  static constexpr std::size_t count = 37;

  // The user-defaults key of the preference, and its value for "follow the system".
  static constexpr std::string_view defaultsKey = "com.tarnhouse.preferredLanguage";
  static constexpr std::string_view systemPreferenceCode = "system";

  constexpr TarnLanguage(Code code) : code_(code) {}
  constexpr operator Code() const { return code_; }  // usable in switch and ==
  constexpr Code code() const { return code_; }

  // ---- properties ---------------------------------------------------------------
  std::string_view rawValue() const;  // the code: "de", "pt-BR", "zh-Hant"
  // The identity of the value (the code). Named so because `id` is a case (Indonesian).
  std::string_view identifier() const { return rawValue(); }
  std::string_view nativeName() const;   // "Deutsch"
  std::string_view englishName() const;  // "German"
  std::string_view shortCode() const;    // "DE"; "PT", "PT-PT", "ZH", "ZH-TW" for the four regional ones
  bool isRTL() const;                    // ar, fa, he
  TarnLayoutDirection layoutDirection() const;
  std::string locale() const;  // the locale identifier, which is the code
  // ptBR for ptPT and zhHans for zhHant: where pack texts are looked up next.
  std::optional<TarnLanguage> fallbackParent() const;
  // "Deutsch (German)"; just "English" when both names agree.
  std::string displayName() const;

  // ---- the set ------------------------------------------------------------------
  static const std::array<TarnLanguage, count>& allCases();
  static const std::array<TarnLanguage, count>& sortedCases();            // by English name
  static std::optional<TarnLanguage> fromRawValue(std::string_view raw);  // exact code only
  // Maps a language tag onto the set: exact code, Chinese and Portuguese
  // variants, Norwegian, legacy codes, then the base subtag.
  static std::optional<TarnLanguage> match(std::string_view tag);
  // The first tag of the list that matches, else English.
  static TarnLanguage resolve(const std::vector<std::string>& tags);

  // ---- system and preference ----------------------------------------------------
  // The system's preferred language tags, most preferred first: the LANGUAGE
  // list, then LC_ALL, LC_MESSAGES and LANG, without codeset and modifier
  // ("pt_BR.UTF-8@euro" gives "pt-BR"); C and POSIX are left out.
  static std::vector<std::string> systemPreferredLanguages();
  static TarnLanguage systemResolved();
  static std::string storedPreferenceCode();  // trimmed; "system" when missing or empty
  static bool isFollowingSystem();
  // The language in effect now; read afresh on every call, never cached.
  static TarnLanguage current();

  // Stores the language (unless inside applyFollowSystem's body), preloads its
  // catalog and posts tarnLanguageDidChange. Never throws, so menu and picker
  // actions may call it: a preference that cannot be stored (a preferences file
  // that cannot be read or is damaged, which is left as it is, or a failed write)
  // is named on standard error, and nothing changes or is posted.
  static void setCurrent(TarnLanguage language);
  // Stores "system", preloads the system language's catalog and posts the
  // change; a preference that cannot be stored is met as setCurrent meets it.
  static void setFollowSystem();
  // Follows the system, then runs `body` with explicit choices not stored, for
  // callers that echo the resolved language back through setCurrent.
  static void applyFollowSystem(const std::function<void()>& body);

  // ---- JSON: a single string, the code. Reading is tolerant: anything that is
  // not a known code or a matching tag reads as the system's language.
  nlohmann::json toJSON() const;
  static TarnLanguage fromJSON(const nlohmann::json& json);

 private:
  Code code_;
};

}  // namespace tarnkit

template <>
struct std::hash<tarnkit::TarnLanguage> {
  std::size_t operator()(tarnkit::TarnLanguage language) const noexcept {
    return std::hash<std::string_view>{}(language.rawValue());
  }
};
