// User defaults as one JSON file per domain. Reads go to the file every time so a
// change by another process is seen at once. A write is read-modify-write of the
// whole file, serialised by a mutex per file within this process and by flock
// on a lock file beside it across processes, so concurrent writers of different
// keys do not lose each other's values.
#include "Platform/Foundation/UserDefaults.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Text/Text.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <system_error>

namespace platform {
namespace {

// The mutex that serialises reading and writing one defaults file. `guard`
// guards the map of them.
Mutex& fileMutex(const std::string& file) {
  static Mutex guard;
  static std::map<std::string, std::unique_ptr<Mutex>> mutexes;
  platform::MutexLock lock(guard);
  auto& slot = mutexes[file];
  if (!slot) slot = std::make_unique<Mutex>();
  return *slot;
}

// Holds an exclusive flock on "<folder>/.<domain>.json.lock" while alive.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const auto lockPath = file.parent_path() / ("." + file.filename().string() + ".lock");
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      throw std::system_error(errno, std::generic_category(), "cannot open lock " + lockPath.string());
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "cannot lock " + lockPath.string());
    }
  }
  ~FileLock() { ::close(fd_); }  // closing releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) {}

UserDefaults UserDefaults::standard() { return UserDefaults(Bundle::main().info().identifier.value_or(processName())); }

std::filesystem::path UserDefaults::file() const { return paths::config() / (domain_ + ".json"); }

namespace {

constexpr std::string_view defaultsFallback = "Default preferences are used";

// The preferences a file holds: none when it is missing or empty (there is
// nothing in it to lose). Anything but one JSON object throws FileReadError
// with what is wrong ("damaged: …").
Json decodedObject(const std::optional<std::string>& text) {
  if (!text || text->empty()) return Json::object();
  try {
    Json all = parseJson(*text);
    if (!all.is_object()) detail::throwTypeMismatch("Dictionary", all);
    return all;
  } catch (const JsonDecodeError& e) {
    const std::string where = e.path().empty() ? "" : " at " + e.path();
    throw FileReadError(text::replacingInvalidUTF8("damaged" + where + ": " + e.reason()), EINVAL);
  }
}

}  // namespace

Json UserDefaults::load() const {
  const auto path = file();
  try {
    return decodedObject(
        readBoundedFile(path, {.maxBytes = maxFileBytes, .followLinks = true, .fallback = defaultsFallback}));
  } catch (const FileReadError& e) {
    reportFileProblem(path, e.what(), defaultsFallback);
    return Json::object();
  }
}

// Writing over a file that could not be read, or that does not decode, would
// lose what it holds.
Json UserDefaults::loadForUpdate() const { return decodedObject(readRegularFile(file(), maxFileBytes)); }

void UserDefaults::store(const Json& all) const { writeFileAtomically(file(), writeJson(all, JsonStyle::pretty)); }

std::optional<Json> UserDefaults::object(const std::string& key) const {
  Json all = load();
  auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  auto value = object(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
  auto value = object(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

void UserDefaults::set(const std::string& key, const Json& value) {
  const auto path = file();
  platform::MutexLock lock(fileMutex(path.string()));
  FileLock fileLock(path);
  Json all = loadForUpdate();
  all[key] = value;
  store(all);
}

void UserDefaults::remove(const std::string& key) {
  const auto path = file();
  platform::MutexLock lock(fileMutex(path.string()));
  FileLock fileLock(path);
  Json all = loadForUpdate();
  if (all.erase(key) == 0) return;
  store(all);
}

}  // namespace platform
