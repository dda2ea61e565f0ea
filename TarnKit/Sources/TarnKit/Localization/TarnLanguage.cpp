/*
 * Holds the table of languages, maps language tags onto it and manages the stored language choice.
 * The effective language is worked out on each request: the stored preference goes through the
 * matcher, and when it says "system" or matches nothing, the locale variables of the environment
 * decide. A setter first stores the choice, then asks the localization store to preload, then
 * posts the change. A process-wide depth counter lets a block of code announce choices without
 * storing them.
 */
#include "TarnKit/Localization/TarnLanguage.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Runtime/NotificationCenter.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnLocalizationStore.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace tarnkit {

namespace {

// The views point at string literals, so what the property getters return stays valid for the
// whole run.
struct LanguageInfo {
  std::string_view code;
  std::string_view nativeName;
  std::string_view englishName;
  std::string_view shortCode;
};

// In declaration order of TarnLanguage::Code.
constexpr LanguageInfo kLanguages[TarnLanguage::count] = {
    {"ar", "العربية", "Arabic", "AR"},
    {"az", "Azərbaycanca", "Azerbaijani", "AZ"},
    {"bg", "Български", "Bulgarian", "BG"},
    {"ca", "Català", "Catalan", "CA"},
    {"cs", "Čeština", "Czech", "CS"},
    {"da", "Dansk", "Danish", "DA"},
    {"de", "Deutsch", "German", "DE"},
    {"el", "Ελληνικά", "Greek", "EL"},
    {"en", "English", "English", "EN"},
    {"es", "Español", "Spanish", "ES"},
    {"fa", "فارسی", "Persian", "FA"},
    {"fi", "Suomi", "Finnish", "FI"},
    {"fr", "Français", "French", "FR"},
    {"he", "עברית", "Hebrew", "HE"},
    {"hi", "हिन्दी", "Hindi", "HI"},
    {"hr", "Hrvatski", "Croatian", "HR"},
    {"hu", "Magyar", "Hungarian", "HU"},
    {"id", "Bahasa Indonesia", "Indonesian", "ID"},
    {"it", "Italiano", "Italian", "IT"},
    {"ja", "日本語", "Japanese", "JA"},
    {"ko", "한국어", "Korean", "KO"},
    {"ms", "Bahasa Melayu", "Malay", "MS"},
    {"nb", "Norsk Bokmål", "Norwegian Bokmål", "NB"},
    {"nl", "Nederlands", "Dutch", "NL"},
    {"pl", "Polski", "Polish", "PL"},
    {"pt-BR", "Português (Brasil)", "Portuguese (Brazil)", "PT"},
    {"pt-PT", "Português (Portugal)", "Portuguese (Portugal)", "PT-PT"},
    {"ro", "Română", "Romanian", "RO"},
    {"ru", "Русский", "Russian", "RU"},
    {"sk", "Slovenčina", "Slovak", "SK"},
    {"sv", "Svenska", "Swedish", "SV"},
    {"th", "ไทย", "Thai", "TH"},
    {"tr", "Türkçe", "Turkish", "TR"},
    {"uk", "Українська", "Ukrainian", "UK"},
    {"vi", "Tiếng Việt", "Vietnamese", "VI"},
    {"zh-Hans", "简体中文", "Chinese (Simplified)", "ZH"},
    {"zh-Hant", "繁體中文", "Chinese (Traditional)", "ZH-TW"},
};

// The code is used directly as an index. The enum, this table and `count` must therefore change
// together, or a language gets the names of its neighbour.
const LanguageInfo& info(TarnLanguage language) { return kLanguages[language.code()]; }

// While `suppressDepth` is above 0, setCurrent leaves the stored preference alone.
struct PersistenceGuard {
  platform::Mutex lock;  // guards the depth
  int suppressDepth GUARDED_BY(lock) = 0;
};

// Built on first use and shared by all threads: while one thread is inside applyFollowSystem's
// body, a setCurrent on another thread is not stored either.
PersistenceGuard& persistenceGuard() {
  static PersistenceGuard guard;
  return guard;
}

// Whether the preference was stored. The setters run from menu and picker
// actions, where a throw would end the program: a preferences file that cannot
// be read or is damaged (left as it is) or a write that fails is reported
// instead, and the choice lasts only as long as nothing reads the preference.
bool storePreference(std::string_view value) {
  // Declared outside the try block so that the handlers can still name the preferences file.
  platform::UserDefaults defaults = platform::UserDefaults::standard();
  try {
    defaults.set(std::string(TarnLanguage::defaultsKey), platform::Json(std::string(value)));
    return true;
  } catch (const platform::FileReadError& e) {
    platform::reportFileProblem(defaults.file(), e.what(), "The language was not saved; the file is left unchanged.");
  } catch (const std::system_error& e) {
    platform::reportFileProblem(defaults.file(), std::string("cannot be written: ") + e.code().message(),
                                "The language was not saved.");
  }
  return false;
}

void announce(TarnLanguage language) {
  // The preload is requested before the post, so observers that redraw on the notification come
  // after it.
  TarnLocalizationStore::shared().preloadIfNeeded(language);
  platform::NotificationCenter::defaultCenter().post(std::string(tarnLanguageDidChange),
                                                     std::string(language.rawValue()));
}

// A locale variable's value as a language tag: "pt_BR.UTF-8@euro" gives "pt-BR";
// nothing for C, POSIX and empty values.
std::optional<std::string> tagFromLocaleName(std::string_view name) {
  // Cutting comes before the comparison, so "C.UTF-8" is reduced to "C" and dropped too. Without a
  // dot or at sign the whole name is kept.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string tag(name);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

// The codes are ASCII, so their lower-case form needs no Unicode case mapping.
std::string asciiLowercased(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// ---- properties -------------------------------------------------------------------

std::string_view TarnLanguage::rawValue() const { return info(*this).code; }
std::string_view TarnLanguage::nativeName() const { return info(*this).nativeName; }
std::string_view TarnLanguage::englishName() const { return info(*this).englishName; }
std::string_view TarnLanguage::shortCode() const { return info(*this).shortCode; }
// Direction is not part of the table; a new right-to-left language must be added here as well, and
// layoutDirection() follows from it.
bool TarnLanguage::isRTL() const { return code_ == ar || code_ == fa || code_ == he; }

TarnLayoutDirection TarnLanguage::layoutDirection() const {
  return isRTL() ? TarnLayoutDirection::rightToLeft : TarnLayoutDirection::leftToRight;
}

std::string TarnLanguage::locale() const { return std::string(rawValue()); }

// The chain is one step long: ptBR and zhHans have no parent themselves, so following parents
// cannot loop.
std::optional<TarnLanguage> TarnLanguage::fallbackParent() const {
  if (code_ == ptPT) return TarnLanguage(ptBR);
  if (code_ == zhHant) return TarnLanguage(zhHans);
  return std::nullopt;
}

std::string TarnLanguage::displayName() const {
  if (platform::text::equalsIgnoringCase(nativeName(), englishName())) return std::string(nativeName());
  return std::string(nativeName()) + " (" + std::string(englishName()) + ")";
}

// ---- the set ----------------------------------------------------------------------

const std::array<TarnLanguage, TarnLanguage::count>& TarnLanguage::allCases() {
  // Expands to one cast for each index from 0 to count - 1, which relies on the enumerators being
  // contiguous from 0.
  static const auto all = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TarnLanguage, count>{TarnLanguage(static_cast<Code>(I))...};
  }
  (std::make_index_sequence<count>());
  return all;
}

const std::array<TarnLanguage, TarnLanguage::count>& TarnLanguage::sortedCases() {
  static const auto sorted = [] {
    // Sorts a copy, since allCases() must keep the declaration order. The work is done once, on
    // the first call.
    auto cases = allCases();
    std::stable_sort(cases.begin(), cases.end(), [](TarnLanguage a, TarnLanguage b) {
      return platform::text::caseInsensitiveCompare(a.englishName(), b.englishName()) < 0;
    });
    return cases;
  }();
  return sorted;
}

std::optional<TarnLanguage> TarnLanguage::fromRawValue(std::string_view raw) {
  for (TarnLanguage language : allCases())
    if (language.rawValue() == raw) return language;
  return std::nullopt;
}

std::optional<TarnLanguage> TarnLanguage::match(std::string_view tag) {
  std::string trimmed = platform::text::trimmed(tag);
  // With underscores turned into hyphens, "pt_BR" passes the exact comparison below just as
  // "pt-BR" does.
  std::replace(trimmed.begin(), trimmed.end(), '_', '-');
  if (trimmed.empty()) return std::nullopt;

  for (TarnLanguage language : allCases())
    if (platform::text::equalsIgnoringCase(trimmed, language.rawValue())) return language;

  const std::string lower = platform::text::lowercased(trimmed);
  if (lower == "zh" || lower.starts_with("zh-")) {
    // The marks are searched for anywhere in the tag: "zh-TW" and "zh-Hant-SG" give zhHant, while
    // "zh" and "zh-SG" contain none of them and give zhHans.
    for (std::string_view traditional : {"hant", "-tw", "-hk", "-mo"})
      if (lower.find(traditional) != std::string::npos) return TarnLanguage(zhHant);
    return TarnLanguage(zhHans);
  }
  // Plain "pt" and other regions such as "pt-AO" give ptBR; only tags that begin with "pt-pt" give
  // ptPT.
  if (lower == "pt" || lower.starts_with("pt-")) return TarnLanguage(lower.starts_with("pt-pt") ? ptPT : ptBR);
  // The hyphen is added before the prefix test so that a longer code that merely begins with "no"
  // is not taken for Norwegian. "nn-NO" gives nb.
  for (std::string_view norwegian : {"no", "nb", "nn"})
    if (lower == norwegian || lower.starts_with(std::string(norwegian) + "-")) return TarnLanguage(nb);

  // The base is the first non-empty part between hyphens: "de-at" gives "de". A tag made only of
  // hyphens has none, stays whole and matches nothing below.
  std::string_view base = lower;
  std::size_t start = lower.find_first_not_of('-');
  if (start != std::string::npos) {
    std::size_t end = lower.find('-', start);
    base = std::string_view(lower).substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  // "iw" and "in" are the former codes of Hebrew and Indonesian, which the table lists as "he" and
  // "id".
  if (base == "iw") return TarnLanguage(he);
  if (base == "in") return TarnLanguage(id);
  // A base holds no hyphen, so it can never equal codes like "pt-br" or "zh-hans"; that is why
  // those two families are settled above.
  for (TarnLanguage language : allCases())
    if (asciiLowercased(language.rawValue()) == base) return language;
  return std::nullopt;
}

TarnLanguage TarnLanguage::resolve(const std::vector<std::string>& tags) {
  // The order of the list outranks closeness: a loose match early on beats an exact one later.
  // {"xx", "de-AT", "fr"} gives de.
  for (const std::string& tag : tags)
    if (auto language = match(tag)) return *language;
  return en;
}

// ---- system and preference --------------------------------------------------------

std::vector<std::string> TarnLanguage::systemPreferredLanguages() {
  std::vector<std::string> tags;
  auto add = [&](std::string_view name) {
    // A repeated tag keeps its first, more preferred place.
    if (auto tag = tagFromLocaleName(name); tag && std::find(tags.begin(), tags.end(), *tag) == tags.end())
      tags.push_back(*tag);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    // "de_AT:de" adds "de-AT" and then "de". Empty entries between colons are dropped by
    // tagFromLocaleName.
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable)) add(value);
  return tags;
}

TarnLanguage TarnLanguage::systemResolved() { return resolve(systemPreferredLanguages()); }

std::string TarnLanguage::storedPreferenceCode() {
  auto stored = platform::UserDefaults::standard().string(std::string(defaultsKey));
  std::string code = stored ? platform::text::trimmed(*stored) : std::string();
  return code.empty() ? std::string(systemPreferenceCode) : code;
}

bool TarnLanguage::isFollowingSystem() {
  return platform::text::equalsIgnoringCase(storedPreferenceCode(), systemPreferenceCode);
}

TarnLanguage TarnLanguage::current() {
  const std::string stored = storedPreferenceCode();
  if (!platform::text::equalsIgnoringCase(stored, systemPreferenceCode)) {
    // The stored text need not be an exact code: "de-AT" gives de. One that matches nothing is
    // treated like "system".
    if (auto language = match(stored)) return *language;
  }
  return systemResolved();
}

void TarnLanguage::setCurrent(TarnLanguage language) {
  bool suppressed;
  {
    // Only the depth is read under the lock; storing and announcing run after it is released.
    PersistenceGuard& guard = persistenceGuard();
    platform::MutexLock lock(guard.lock);
    suppressed = guard.suppressDepth >= 1;
  }
  // While suppressed, nothing is written but the choice is still announced. Otherwise a failed
  // write ends the call before observers hear of a language that current() would not return.
  if (!suppressed && !storePreference(language.rawValue())) return;
  announce(language);
}

void TarnLanguage::setFollowSystem() {
  if (storePreference(systemPreferenceCode)) announce(systemResolved());
}

void TarnLanguage::applyFollowSystem(const std::function<void()>& body) {
  // Runs before the depth goes up, and does not consult it: "system" is stored even when this call
  // is nested in another body.
  setFollowSystem();
  PersistenceGuard& guard = persistenceGuard();
  {
    platform::MutexLock lock(guard.lock);
    // A counter rather than a flag, so nested calls work: the depth goes 1, 2, 1, and the inner
    // return does not end the outer suppression. The lock is not held while the body runs, because
    // setCurrent takes it too.
    ++guard.suppressDepth;
  }
  // The depth goes back down even when the body throws.
  struct Release {
    PersistenceGuard& guard;
    ~Release() {
      platform::MutexLock lock(guard.lock);
      guard.suppressDepth = std::max(0, guard.suppressDepth - 1);
    }
  } release{guard};
  // Calling an empty std::function would throw, so a missing body is skipped.
  if (body) body();
}

// ---- JSON ---------------------------------------------------------------------------

nlohmann::json TarnLanguage::toJSON() const { return std::string(rawValue()); }

TarnLanguage TarnLanguage::fromJSON(const nlohmann::json& json) {
  // A value that is not a string is read as empty text and so ends up as the system's language
  // instead of raising a type error.
  const std::string value = platform::text::trimmed(json.is_string() ? json.get_ref<const std::string&>() : "");
  if (value.empty() || platform::text::equalsIgnoringCase(value, systemPreferenceCode)) return systemResolved();
  if (auto exact = fromRawValue(value)) return *exact;
  if (auto matched = match(value)) return *matched;
  return systemResolved();
}

}  // namespace tarnkit
