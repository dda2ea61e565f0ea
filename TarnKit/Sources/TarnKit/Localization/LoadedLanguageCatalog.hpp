// The texts of one language as read from its packs: exact translations by key or
// English text, and the phrase templates filed into buckets by the first or last
// 2–3 characters of their English pattern. Immutable and cheap to copy (the maps
// are shared). Built and cached by TarnLocalizationStore; the text resolution and
// some settings views call lookup().
#pragma once

#include "TarnKit/Localization/CompiledTemplate.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnkit {

class LoadedLanguageCatalog {
 public:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class T>
  using TextMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;
  using Bucket = std::vector<CompiledTemplate>;  // highest literalWeight first

  LoadedLanguageCatalog();  // the empty catalog
  // `strings` are taken over as they are; templates with an empty translation or
  // that do not compile are left out.
  LoadedLanguageCatalog(TextMap<std::string> strings, const std::map<std::string, std::string>& templates);

  static const LoadedLanguageCatalog& empty();

  // By key, then by English text, then through the phrase templates.
  std::optional<std::string> lookup(std::optional<std::string_view> key, std::string_view en) const;
  // The template step alone.
  std::optional<std::string> templateLookup(std::string_view en) const;

  const TextMap<std::string>& strings() const { return storage_->strings; }
  const TextMap<Bucket>& byPrefix() const { return storage_->byPrefix; }
  const TextMap<Bucket>& bySuffix() const { return storage_->bySuffix; }
  bool isEmpty() const { return strings().empty() && byPrefix().empty() && bySuffix().empty(); }

 private:
  struct Storage {
    TextMap<std::string> strings;
    TextMap<Bucket> byPrefix;
    TextMap<Bucket> bySuffix;
  };
  std::shared_ptr<const Storage> storage_;
};

}  // namespace tarnkit
