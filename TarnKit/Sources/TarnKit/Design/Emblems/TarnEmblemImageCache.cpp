/*
 * Keeps a recency-ordered list and a map from key to list position in step, changing both under
 * one lock.
 */
#include "TarnKit/Design/Emblems/TarnEmblemImageCache.hpp"

namespace tarnkit {

std::shared_ptr<const TarnEmblemImage> TarnEmblemImageCache::find(const std::string& key) {
  platform::MutexLock lock(mutex_);
  const auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Splicing moves the node without invalidating its iterator, so the index needs no update.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->second;
}

void TarnEmblemImageCache::insert(const std::string& key, std::shared_ptr<const TarnEmblemImage> image) {
  platform::MutexLock lock(mutex_);
  if (const auto it = index_.find(key); it != index_.end()) {
    it->second->second = std::move(image);
    entries_.splice(entries_.begin(), entries_, it->second);
    return;
  }
  entries_.emplace_front(key, std::move(image));
  index_.emplace(key, entries_.begin());
  while (entries_.size() > limit_) {
    // The index entry goes first, because its key is read from the node that pop_back destroys.
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
}

std::size_t TarnEmblemImageCache::count() const {
  platform::MutexLock lock(mutex_);
  return entries_.size();
}

void TarnEmblemImageCache::removeAll() {
  platform::MutexLock lock(mutex_);
  index_.clear();
  entries_.clear();
}

}  // namespace tarnkit
