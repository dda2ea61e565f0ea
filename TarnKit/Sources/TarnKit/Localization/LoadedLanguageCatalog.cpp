/*
 * Translates a text of one language, first by exact entry and then by phrase template. The
 * constructor compiles the templates and files the usable ones under the opening or closing
 * characters of their pattern, so a lookup tries a few small buckets instead of the whole list.
 * The finished storage is const and shared between copies, so lookups read it without a lock.
 */
#include "TarnKit/Localization/LoadedLanguageCatalog.hpp"

#include "TarnKit/Localization/Graphemes.hpp"

#include <algorithm>

namespace tarnkit {

namespace {

// The first fit wins, so the order inside a bucket decides between templates that match the same
// text.
std::optional<std::string> tryBucket(const LoadedLanguageCatalog::TextMap<LoadedLanguageCatalog::Bucket>& buckets,
                                     std::string_view key, std::string_view text, std::size_t characters) {
  auto it = buckets.find(key);
  if (it == buckets.end()) return std::nullopt;
  for (const CompiledTemplate& t : it->second)
    if (auto result = t.apply(text, characters)) return result;
  return std::nullopt;
}

}  // namespace

// empty() builds its instance with the two-argument constructor, so sharing its storage here does
// not recurse.
LoadedLanguageCatalog::LoadedLanguageCatalog() : storage_(empty().storage_) {}

const LoadedLanguageCatalog& LoadedLanguageCatalog::empty() {
  static const LoadedLanguageCatalog instance(TextMap<std::string>{}, {});
  return instance;
}

LoadedLanguageCatalog::LoadedLanguageCatalog(TextMap<std::string> strings,
                                             const std::map<std::string, std::string>& templates) {
  auto storage = std::make_shared<Storage>();
  storage->strings = std::move(strings);
  std::string scratch;
  for (const auto& [source, target] : templates) {
    if (target.empty()) continue;
    auto compiled = CompiledTemplate::compile(source, target);
    if (!compiled) continue;
    const std::string& first = compiled->sourceLiterals().front();
    const std::string& last = compiled->sourceLiterals().back();
    if (const std::size_t n = graphemes::count(first); n >= 2) {
      // The key is copied before the template moves into the bucket, because `first` refers into
      // that template. "Step {0} of {1} failed" opens with "Step " and is filed under "Ste"; an
      // opening of exactly 2 characters is its own key.
      storage->byPrefix[std::string(graphemes::prefix(first, 3, scratch))].push_back(std::move(*compiled));
    } else if (const std::size_t m = graphemes::count(last); m >= 2) {
      // "{0} files" has an empty first piece, so it is filed by its end, under "les".
      storage->bySuffix[std::string(graphemes::suffix(last, 3, scratch))].push_back(std::move(*compiled));
    }
    // Otherwise too little literal text at either end to file it: never used.
  }
  // More literal text makes a pattern more specific, so it is tried first. Equal weights keep the
  // sorted pattern order of the map.
  auto byWeight = [](const CompiledTemplate& a, const CompiledTemplate& b) {
    return a.literalWeight() > b.literalWeight();
  };
  for (auto& [key, bucket] : storage->byPrefix) std::stable_sort(bucket.begin(), bucket.end(), byWeight);
  for (auto& [key, bucket] : storage->bySuffix) std::stable_sort(bucket.begin(), bucket.end(), byWeight);
  storage_ = std::move(storage);
}

std::optional<std::string> LoadedLanguageCatalog::lookup(std::optional<std::string_view> key,
                                                         std::string_view en) const {
  const auto& strings = storage_->strings;
  if (key) {
    // An empty translation counts as missing, and the search goes on.
    if (auto it = strings.find(*key); it != strings.end() && !it->second.empty()) return it->second;
  }
  if (auto it = strings.find(en); it != strings.end() && !it->second.empty()) return it->second;
  return templateLookup(en);
}

std::optional<std::string> LoadedLanguageCatalog::templateLookup(std::string_view en) const {
  const Storage& s = *storage_;
  if (s.byPrefix.empty() && s.bySuffix.empty()) return std::nullopt;
  const std::size_t characters = graphemes::count(en);
  if (characters < 3) return std::nullopt;
  std::string scratch;
  if (!s.byPrefix.empty()) {
    // Keys hold 2 or 3 characters, so both lengths are tried, the longer first. The returned view
    // may point into `scratch`, which the next round overwrites.
    for (std::size_t n : {3, 2}) {
      if (auto r = tryBucket(s.byPrefix, graphemes::prefix(en, n, scratch), en, characters)) return r;
    }
  }
  if (!s.bySuffix.empty()) {
    for (std::size_t n : {3, 2}) {
      if (auto r = tryBucket(s.bySuffix, graphemes::suffix(en, n, scratch), en, characters)) return r;
    }
  }
  return std::nullopt;
}

}  // namespace tarnkit
