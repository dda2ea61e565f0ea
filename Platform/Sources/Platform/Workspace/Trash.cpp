#include "Platform/Workspace/Trash.hpp"

#include "Platform/Files/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void throwErrno(int error, const std::string& what, const fs::path& path) {
  throw std::system_error(error, std::generic_category(), what + " '" + path.string() + "'");
}

struct TrashDir {
  fs::path root;       // holds files/ and info/
  fs::path pathsBase;  // Path= in .trashinfo is relative to this ("/" for the home Trash)
};

// Makes the Trash folder and its files/ and info/ private to the user; returns 0 or
// the errno of the folder that could not be made.
int prepare(const TrashDir& trash) {
  std::error_code ec;
  fs::create_directories(trash.root.parent_path(), ec);
  if (ec) return ec.value();
  for (const fs::path& dir : {trash.root, trash.root / "files", trash.root / "info"}) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

TrashDir homeTrash() { return {paths::applicationSupport() / "Trash", "/"}; }

// The top folder of the file system that holds `item`: the last ancestor on the
// same device.
fs::path mountTop(const fs::path& item, dev_t device) {
  fs::path top = item.parent_path();
  while (top != top.root_path()) {
    struct stat st {};
    if (lstat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
    top = top.parent_path();
  }
  return top;
}

// The Trash that the freedesktop rules give a file system other than home's; none
// when it cannot be used safely.
std::optional<TrashDir> topdirTrash(const fs::path& top) {
  const std::string uid = std::to_string(getuid());
  struct stat st {};
  fs::path shared = top / ".Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    TrashDir trash{shared / uid, top};
    if (prepare(trash) == 0) return trash;
  }
  fs::path own = top / (".Trash-" + uid);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return std::nullopt;
  }
  TrashDir trash{own, top};
  if (prepare(trash) != 0) return std::nullopt;
  return trash;
}

std::string percentEncoded(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string localTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string candidateName(const std::string& name, int n) {
  if (n == 1) return name;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
  return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

// Claims a free name by creating its .trashinfo exclusively, so that two processes
// trashing items of the same name never share one entry. Returns the name.
std::string reserveEntry(const TrashDir& trash, const fs::path& item) {
  const std::string original = item.lexically_relative(trash.pathsBase).string();
  const std::string info = "[Trash Info]\nPath=" + percentEncoded(trash.pathsBase == "/" ? item.string() : original) +
                           "\nDeletionDate=" + localTimestamp() + "\n";
  const std::string base = item.filename().string();
  for (int n = 1;; ++n) {
    std::string name = candidateName(base, n);
    fs::path infoPath = trash.root / "info" / (name + ".trashinfo");
    struct stat st {};
    if (lstat((trash.root / "files" / name).c_str(), &st) == 0) continue;
    int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST && n < 100000) continue;
      throwErrno(errno, "Cannot create", infoPath);
    }
    bool ok = write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size()) && fsync(fd) == 0;
    int error = errno;
    close(fd);
    if (!ok) {
      unlink(infoPath.c_str());
      throwErrno(error, "Cannot write", infoPath);
    }
    return name;
  }
}

fs::path moveInto(const TrashDir& trash, const fs::path& item, bool mayCopy) {
  const std::string name = reserveEntry(trash, item);
  const fs::path infoPath = trash.root / "info" / (name + ".trashinfo");
  const fs::path target = trash.root / "files" / name;
  if (rename(item.c_str(), target.c_str()) == 0) return target;
  int error = errno;
  if (error != EXDEV || !mayCopy) {
    unlink(infoPath.c_str());
    throwErrno(error, "Cannot move to the Trash:", item);
  }
  try {
    fs::copy(item, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    unlink(infoPath.c_str());
    throw;
  }
  // A removal that fails part-way keeps the whole copy in the Trash, so nothing of
  // the item is lost.
  fs::remove_all(item);
  return target;
}

}  // namespace

fs::path moveToTrash(const fs::path& itemPath) {
  const fs::path item = fs::absolute(itemPath).lexically_normal();
  struct stat itemStat {};
  if (lstat(item.c_str(), &itemStat) != 0) throwErrno(errno, "Cannot move to the Trash:", item);

  const TrashDir home = homeTrash();
  if (int error = prepare(home)) throwErrno(error, "Cannot prepare the Trash", home.root);
  struct stat homeStat {};
  if (stat(home.root.c_str(), &homeStat) != 0) throwErrno(errno, "Cannot use the Trash", home.root);
  if (homeStat.st_dev == itemStat.st_dev) return moveInto(home, item, false);

  if (auto own = topdirTrash(mountTop(item, itemStat.st_dev))) {
    try {
      return moveInto(*own, item, false);
    } catch (const std::system_error&) {
      // A file system Trash that refuses the item: fall back to copying home.
    }
  }
  return moveInto(home, item, true);
}

}  // namespace platform
