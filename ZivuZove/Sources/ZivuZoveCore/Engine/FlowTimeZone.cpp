#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include "Platform/Runtime/Mutex.hpp"

#include <unicode/timezone.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zivuzove {

namespace {

// What names the system's zone, as the C library reads it: TZ, else the file
// /etc/localtime, a link into the zone database or a copy of one of its files.
// Two equal readings name the same zone.
struct SystemZoneSource {
  std::optional<std::string> tz;
  std::string linkTarget;           // empty when /etc/localtime is no link
  std::array<long long, 6> link{};  // device, inode, size, change times of /etc/localtime itself
  std::array<long long, 6> file{};  // the same for the file it leads to

  bool operator==(const SystemZoneSource&) const = default;
};

std::array<long long, 6> zoneFileIdentity(const struct stat& st) {
  return {static_cast<long long>(st.st_dev),          static_cast<long long>(st.st_ino),
          static_cast<long long>(st.st_size),         static_cast<long long>(st.st_mtim.tv_sec),
          static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec)};
}

SystemZoneSource readSystemZoneSource() {
  constexpr const char* kLocaltime = "/etc/localtime";
  SystemZoneSource source;
  if (const char* tz = std::getenv("TZ")) source.tz = tz;
  struct stat st {};
  if (::lstat(kLocaltime, &st) == 0) {
    source.link = zoneFileIdentity(st);
    if (S_ISLNK(st.st_mode)) {
      std::array<char, 4096> target{};
      const ssize_t length = ::readlink(kLocaltime, target.data(), target.size());
      if (length > 0) source.linkTarget.assign(target.data(), static_cast<std::size_t>(length));
      if (::stat(kLocaltime, &st) == 0) source.file = zoneFileIdentity(st);
    }
  }
  return source;
}

// The zone last looked up, and what named it then.
struct HostZoneCache {
  platform::Mutex mutex;
  std::optional<SystemZoneSource> readFrom GUARDED_BY(mutex);
  std::unique_ptr<icu::TimeZone> zone GUARDED_BY(mutex);
};

}  // namespace

// ICU's default zone is read once per process, so a zone the system changes
// while it runs (TZ set anew, /etc/localtime re-pointed as a travelling laptop's
// is) would never be seen. The host's zone is therefore looked up afresh, but
// only when what names it has changed: the lookup may compare /etc/localtime
// with every file of the zone database.
std::unique_ptr<icu::TimeZone> currentTimeZone() {
  static HostZoneCache cache;
  SystemZoneSource source = readSystemZoneSource();
  platform::MutexLock lock(cache.mutex);
  if (!cache.zone || source != cache.readFrom) {
    // ICU's own default reads the host's settings through the same unguarded
    // state as the lookup below; made first, it never reads them again.
    static const std::unique_ptr<icu::TimeZone> processDefault(icu::TimeZone::createDefault());
    cache.zone.reset(icu::TimeZone::detectHostTimeZone());
    if (!cache.zone) cache.zone.reset(icu::TimeZone::getUnknown().clone());
    cache.readFrom = std::move(source);
  }
  return std::unique_ptr<icu::TimeZone>(cache.zone->clone());
}

// Out of line, as the destructor is: the system zone's owner needs the whole type.
FlowTimeZone::FlowTimeZone() = default;
FlowTimeZone::FlowTimeZone(const icu::TimeZone& zone) : given_(&zone) {}
FlowTimeZone::~FlowTimeZone() = default;

const icu::TimeZone& FlowTimeZone::get() const {
  if (given_ != nullptr) return *given_;
  std::call_once(read_, [this] { system_ = currentTimeZone(); });
  return *system_;
}

}  // namespace zivuzove
