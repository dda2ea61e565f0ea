#include "TarnKit/Localization/TarnLocalizationStore.hpp"

#include "Platform/Compression/Lzfse.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Json/Json.hpp"
#include "TarnKit/Localization/TarnLocalizationPack.hpp"

#include <cctype>
#include <map>
#include <optional>
#include <system_error>

namespace tarnkit {

namespace fs = std::filesystem;

namespace {

using Texts = std::map<std::string, std::string>;

// A pack holds a few thousand texts of one language; its file, and what an LZFSE
// file expands to, is far smaller than this.
constexpr std::size_t maximumPackBytes = 16 << 20;

bool isCompressed(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".lzfse";
}

// The JSON text of a pack file's bytes, decompressed when it is an LZFSE file.
platform::Json packJson(const fs::path& file, std::string bytes) {
  if (isCompressed(file)) bytes = platform::Lzfse::decode(bytes, {.maxOutputSize = maximumPackBytes});
  return platform::parseJson(bytes);
}

// A pack file's bytes; throws filesystem_error naming the file when it is missing
// or refused.
std::string readPackBytes(const fs::path& file) {
  std::optional<std::string> bytes;
  try {
    bytes = platform::readRegularFile(file, maximumPackBytes);
  } catch (const platform::FileReadError& e) {
    throw fs::filesystem_error(std::string("cannot read localization pack: ") + e.what(), file,
                               std::error_code(e.error(), std::generic_category()));
  }
  if (!bytes) {
    throw fs::filesystem_error("cannot read localization pack", file,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return std::move(*bytes);
}

void copyNonEmpty(const Texts& from, Texts& into) {
  for (const auto& [key, text] : from)
    if (!text.empty()) into[key] = text;
}

// Merges one pack file into the texts gathered so far; a file that cannot be
// read, decompressed or decoded is skipped (packs are optional), one that is
// refused with a word on standard error.
void mergePackFile(const fs::path& file, Texts& strings, Texts& templates) {
  auto bytes = platform::readBoundedFile(
      file, {.maxBytes = maximumPackBytes, .followLinks = true, .fallback = "Read as no translation"});
  if (!bytes) return;
  platform::Json json;
  try {
    json = packJson(file, std::move(*bytes));
  } catch (const platform::LzfseError&) {
    return;
  } catch (const platform::JsonDecodeError&) {
    return;
  }
  try {
    TarnLocalizationPack pack = TarnLocalizationPack::fromJSON(json);
    if (!pack.strings.empty() || !pack.templates.empty()) {
      copyNonEmpty(pack.strings, strings);
      copyNonEmpty(pack.templates, templates);
      return;
    }
  } catch (const platform::JsonDecodeError&) {
  }
  // Not a pack, or a pack with nothing in it: perhaps a flat map of texts.
  try {
    copyNonEmpty(platform::decodeJson<Texts>(json), strings);
  } catch (const platform::JsonDecodeError&) {
  }
}

fs::path normalizedFolder(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

TarnLocalizationStore& TarnLocalizationStore::shared() {
  static TarnLocalizationStore store;
  return store;
}

TarnLocalizationStore::TarnLocalizationStore(std::vector<fs::path> searchDirectories)
    : extraSearchDirectories_(std::move(searchDirectories)) {}

// ---- resolution -------------------------------------------------------------------

std::string TarnLocalizationStore::resolve(std::optional<std::string_view> key, std::string_view en,
                                           std::string_view tr, TarnLanguage language) {
  {
    platform::MutexLock lock(lock_);
    if (!customOverrides_.empty()) {
      if (key) {
        if (auto it = customOverrides_.find(*key); it != customOverrides_.end() && !it->second.empty())
          return it->second;
      }
      if (auto it = customOverrides_.find(en); it != customOverrides_.end() && !it->second.empty()) return it->second;
    }
  }
  if (language == TarnLanguage::en) return std::string(en);
  if (language == TarnLanguage::tr) return std::string(tr.empty() ? en : tr);
  if (auto text = catalog(language).lookup(key, en)) return std::move(*text);
  if (auto parent = language.fallbackParent()) {
    if (auto text = catalog(*parent).lookup(key, en)) return std::move(*text);
  }
  return std::string(en);
}

// ---- catalogs -----------------------------------------------------------------------

LoadedLanguageCatalog TarnLocalizationStore::catalog(TarnLanguage language) {
  const std::string code(language.rawValue());
  {
    platform::MutexLock lock(lock_);
    if (auto it = loadedCatalogs_.find(code); it != loadedCatalogs_.end()) return it->second;
  }
  // Disk work happens outside the lock; two threads that miss together both
  // read and the last one stores, which is harmless as both read the same.
  LoadedLanguageCatalog loaded = loadCatalog(code, candidateDirectories());
  platform::MutexLock lock(lock_);
  loadedCatalogs_.insert_or_assign(code, loaded);
  return loaded;
}

void TarnLocalizationStore::preloadIfNeeded(TarnLanguage language) {
  if (language == TarnLanguage::en || language == TarnLanguage::tr) return;
  (void)catalog(language);
}

LoadedLanguageCatalog TarnLocalizationStore::loadCatalog(std::string_view code, const std::vector<fs::path>& folders) {
  Texts strings, templates;
  // Lowest priority first, so that later (higher-priority) files overwrite.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    for (const char* extension : {".json.lzfse", ".json"}) {
      mergePackFile(*folder / (std::string(code) + extension), strings, templates);
    }
  }
  if (strings.empty() && templates.empty()) return LoadedLanguageCatalog::empty();
  LoadedLanguageCatalog::TextMap<std::string> exact(std::make_move_iterator(strings.begin()),
                                                    std::make_move_iterator(strings.end()));
  return LoadedLanguageCatalog(std::move(exact), templates);
}

void TarnLocalizationStore::registerSearchDirectory(const fs::path& folder) {
  platform::MutexLock lock(lock_);
  const fs::path normal = normalizedFolder(folder);
  bool known = false;
  for (const fs::path& existing : extraSearchDirectories_) known = known || normalizedFolder(existing) == normal;
  if (!known) extraSearchDirectories_.insert(extraSearchDirectories_.begin(), folder);
  loadedCatalogs_.clear();
}

void TarnLocalizationStore::reloadCatalogs() {
  platform::MutexLock lock(lock_);
  loadedCatalogs_.clear();
}

// ---- overrides ----------------------------------------------------------------------

void TarnLocalizationStore::loadJSONPack(const fs::path& file) {
  const platform::Json json = packJson(file, readPackBytes(file));
  Texts texts;
  try {
    texts = platform::decodeJson<Texts>(json);
  } catch (const platform::JsonDecodeError&) {
    texts = TarnLocalizationPack::fromJSON(json).strings;  // its error is the caller's
  }
  LoadedLanguageCatalog::TextMap<std::string> overrides(std::make_move_iterator(texts.begin()),
                                                        std::make_move_iterator(texts.end()));
  platform::MutexLock lock(lock_);
  customOverrides_ = std::move(overrides);
}

void TarnLocalizationStore::clearCustomPack() {
  platform::MutexLock lock(lock_);
  customOverrides_.clear();
}

// ---- folders --------------------------------------------------------------------------

std::vector<fs::path> TarnLocalizationStore::candidateDirectories() const {
  std::vector<fs::path> folders;
  {
    platform::MutexLock lock(lock_);
    folders = extraSearchDirectories_;
  }
  folders.push_back(customLanguagePacksDirectory());
  if (auto resources = platform::Bundle::main().resourcesFolder()) folders.push_back(*resources / "Localizations");
  folders.push_back(sharedSuiteLocalizationsDirectory());
  return folders;
}

fs::path TarnLocalizationStore::sharedSuiteLocalizationsDirectory() {
  return platform::paths::applicationSupport() / "Tarnhouse" / "Localizations";
}

fs::path TarnLocalizationStore::customLanguagePacksDirectory() {
  return sharedSuiteLocalizationsDirectory() / "Custom";
}

}  // namespace tarnkit
