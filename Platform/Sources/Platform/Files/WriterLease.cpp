#include "Platform/Files/WriterLease.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace platform::fileops {
namespace {

// The access mode of descriptor `fd` of process `pid`, from its fdinfo; none
// when it cannot be read.
std::optional<int> accessModeOf(const std::string& pid, const std::string& fd) {
  std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
  std::string key;
  while (info >> key) {
    if (key == "flags:") {
      std::string octal;
      if (!(info >> octal)) return std::nullopt;
      return static_cast<int>(std::strtol(octal.c_str(), nullptr, 8)) & O_ACCMODE;
    }
    std::string rest;
    std::getline(info, rest);
  }
  return std::nullopt;
}

bool allDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// Takes a lease of `type` on `fd` so that its break signals no one (see the
// header); false when the kernel refuses it, errno saying why.
bool takeLease(int fd, int type) {
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
  if (::fcntl(fd, F_SETLEASE, type) != 0) return false;
  ::fcntl(fd, F_SETOWN, 0);
  return true;
}

}  // namespace

std::optional<bool> openForWritingElsewhere(const ItemIdentity& identity, int own) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return std::nullopt;
  const std::string self = std::to_string(::getpid());
  bool sure = true;
  bool writing = false;
  while (const dirent* process = ::readdir(processes)) {
    if (!allDigits(process->d_name)) continue;
    const std::string pid = process->d_name;
    const int fdFolder = ::open(("/proc/" + pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) {
      if (errno != ENOENT) sure = false;  // gone meanwhile is fine; hidden is not
      continue;
    }
    DIR* descriptors = ::fdopendir(fdFolder);
    if (descriptors == nullptr) {
      ::close(fdFolder);
      sure = false;
      continue;
    }
    while (const dirent* fd = ::readdir(descriptors)) {
      if (!allDigits(fd->d_name)) continue;
      if (pid == self && std::to_string(own) == fd->d_name) continue;
      struct stat st {};
      if (::fstatat(::dirfd(descriptors), fd->d_name, &st, 0) != 0) continue;  // closed meanwhile, or no file
      if (ItemIdentity::of(st) != identity) continue;
      const std::optional<int> mode = accessModeOf(pid, fd->d_name);
      if (!mode) {
        sure = false;
      } else if (*mode != O_RDONLY) {
        writing = true;
      }
    }
    ::closedir(descriptors);
    if (writing) break;
  }
  ::closedir(processes);
  if (writing) return true;
  if (!sure) return std::nullopt;
  return false;
}

WriterLease WriterLease::take(int folder, const std::string& name, const ItemIdentity& expected) {
  // Without blocking: a FIFO put at the name meanwhile would wait for a writer.
  FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0 && errno == EWOULDBLOCK) {
    // Another holder's lease (another run about to remove it, a file server):
    // waited for, as it gives the lease up when asked, once the name is seen
    // still to hold a file.
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode)) {
      file = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    } else {
      errno = ENOENT;
    }
  }
  if (file.get() < 0) {
    // Gone, or a link now; a file that cannot be opened cannot be looked at.
    const bool another = errno == ENOENT || errno == ELOOP;
    return WriterLease(std::move(file), another ? Outcome::notThatFile : Outcome::unsure, F_UNLCK);
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || ItemIdentity::of(st) != expected) {
    return WriterLease(std::move(file), Outcome::notThatFile, F_UNLCK);
  }
  if (takeLease(file.get(), F_WRLCK)) return WriterLease(std::move(file), Outcome::noWriter, F_WRLCK);
  if (errno == EAGAIN) {
    // Open elsewhere: a read lease still says whether any of those write.
    if (takeLease(file.get(), F_RDLCK)) return WriterLease(std::move(file), Outcome::noWriter, F_RDLCK);
    if (errno == EAGAIN) return WriterLease(std::move(file), Outcome::writing, F_UNLCK);
  }
  const std::optional<bool> writing = openForWritingElsewhere(expected, file.get());
  const Outcome outcome = !writing ? Outcome::unsure : *writing ? Outcome::writing : Outcome::noWriter;
  return WriterLease(std::move(file), outcome, F_UNLCK);
}

bool WriterLease::statNow(struct stat& st) const { return file_.get() >= 0 && ::fstat(file_.get(), &st) == 0; }

bool WriterLease::stillHeld() const {
  if (leaseType_ == F_UNLCK) return outcome_ == Outcome::noWriter;
  // A lease being broken reads as the type it is being broken to: none when a
  // program opens the file for writing, a read lease when one only reads it.
  const int now = ::fcntl(file_.get(), F_GETLEASE);
  return now == F_RDLCK || now == F_WRLCK;
}

}  // namespace platform::fileops
