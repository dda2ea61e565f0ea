// The process-wide store of language-pack catalogs and run-time text overrides.
// Packs are JSON files ("<code>.json", and "<code>.json.lzfse" compressed) read
// from an ordered list of folders and cached per language; a custom override
// pack wins over everything. tarnText resolves through shared(); the language
// setters preload through it; settings views read catalog() directly.
#pragma once

#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Localization/LoadedLanguageCatalog.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnkit {

class TarnLocalizationStore {
 public:
  static TarnLocalizationStore& shared();

  // A store of its own with these extra pack folders (highest priority first).
  explicit TarnLocalizationStore(std::vector<std::filesystem::path> searchDirectories = {});
  TarnLocalizationStore(const TarnLocalizationStore&) = delete;
  TarnLocalizationStore& operator=(const TarnLocalizationStore&) = delete;

  // The text for `language`: an override, the inline English or Turkish text,
  // the language's packs, its fallback parent's packs, else the English text.
  std::string resolve(std::optional<std::string_view> key, std::string_view en, std::string_view tr,
                      TarnLanguage language);
  std::string string(std::optional<std::string_view> key, std::string_view en, std::string_view tr,
                     TarnLanguage language) {
    return resolve(key, en, tr, language);
  }

  // The cached catalog, read from disk on first use.
  LoadedLanguageCatalog catalog(TarnLanguage language);
  // Loads the catalog ahead of use; English and Turkish never need one.
  void preloadIfNeeded(TarnLanguage language);

  // Puts a folder in front of the extra folders and empties the cache.
  void registerSearchDirectory(const std::filesystem::path& folder);
  // Empties the cache so that every catalog is read again.
  void reloadCatalogs();

  // Replaces the overrides with the texts of a pack file (flat, or a pack's
  // "strings"). Throws what reading, decompressing or decoding threw
  // (std::filesystem::filesystem_error, platform::LzfseError,
  // platform::JsonDecodeError); the previous overrides then stay.
  void loadJSONPack(const std::filesystem::path& file);
  void clearCustomPack();

  // The pack folders in falling priority: the registered ones (latest first),
  // the custom folder, the app bundle's "Localizations" and the shared suite
  // folder. No folder of the kit's source tree is named here: a program copied
  // or installed elsewhere reads the packs it is given, never ones from the
  // checkout it was built in (a program in the build tree reaches them through
  // its bundle's "Resources" link).
  std::vector<std::filesystem::path> candidateDirectories() const;

  static std::filesystem::path sharedSuiteLocalizationsDirectory();  // <App Support>/Tarnhouse/Localizations
  static std::filesystem::path customLanguagePacksDirectory();       // ... /Custom

 private:
  static LoadedLanguageCatalog loadCatalog(std::string_view code, const std::vector<std::filesystem::path>& folders);

  // Guards the custom overrides, the loaded catalogs and the registered folders;
  // files are read outside it.
  mutable platform::Mutex lock_;
  LoadedLanguageCatalog::TextMap<std::string> customOverrides_ GUARDED_BY(lock_);
  std::unordered_map<std::string, LoadedLanguageCatalog> loadedCatalogs_ GUARDED_BY(lock_);  // by language code
  std::vector<std::filesystem::path> extraSearchDirectories_ GUARDED_BY(lock_);
};

}  // namespace tarnkit
