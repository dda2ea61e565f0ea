// The renderer's process-wide store of emblem images: at most `limit` entries,
// the least recently used one evicted first. Thread-safe; entries are shared, so
// every caller that hits a key receives the same image object.
#pragma once

#include "Platform/Runtime/Mutex.hpp"

#include <QImage>
#include <QSizeF>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace tarnkit {

// An emblem rendered into a square bitmap, shown at a nominal size in points
// (the bitmap holds size × scale pixels). A template image is meant to be shown
// as a mask tinted with the surrounding foreground colour; its pixels are the
// same as the full-colour image's.
struct TarnEmblemImage {
  QImage bitmap;  // ARGB32 premultiplied, device pixel ratio 1
  QSizeF size;    // nominal size in points
  bool isTemplate = false;
};

class TarnEmblemImageCache {
 public:
  explicit TarnEmblemImageCache(std::size_t limit) : limit_(limit) {}

  std::shared_ptr<const TarnEmblemImage> find(const std::string& key);
  // Stores or replaces the entry, evicting the least recently used beyond the limit.
  void insert(const std::string& key, std::shared_ptr<const TarnEmblemImage> image);
  std::size_t count() const;
  std::size_t limit() const { return limit_; }
  void removeAll();

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const TarnEmblemImage>>;
  const std::size_t limit_;
  // Guards the entries and their index.
  mutable platform::Mutex mutex_;
  std::list<Entry> entries_ GUARDED_BY(mutex_);  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_ GUARDED_BY(mutex_);
};

}  // namespace tarnkit
