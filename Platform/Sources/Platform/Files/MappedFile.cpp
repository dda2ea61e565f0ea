// Read-only private mappings of stored documents, each recorded in a fixed table
// that the SIGBUS handler reads. The table is lock-free so that the handler may
// read it: a slot is claimed by moving its start from 0 to "busy", filled, then
// published with the real start; it is cleared before the pages are unmapped.
#include "Platform/Files/MappedFile.hpp"

#include "Platform/Files/AtomicFile.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct Slot {
  std::atomic<std::uintptr_t> begin{0};  // 0: free; busy: being filled or cleared
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

constexpr std::uintptr_t busy = 1;
std::array<Slot, 64> slots;
std::uintptr_t pageSize = 4096;
struct sigaction previousAction {};

// The page holding `address` in a mapping of ours, after its file lost it, is
// replaced by a page of zeros and the mapping is marked; the faulting read then
// runs again and reads zeros. Only async-signal-safe calls here.
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // A page gone from under a mapping is BUS_ADRERR; a SIGBUS sent by kill()
  // carries no address.
  for (Slot& slot : slots) {
    if (info->si_code != BUS_ADRERR) break;
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin <= busy || address < begin || address >= slot.end.load(std::memory_order_acquire)) continue;
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    slot.cut.store(true, std::memory_order_release);
    return;
  }
  // Not ours: whatever took SIGBUS before us, else the default action, which the
  // signal pending on return from here then takes.
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  ::raise(signal);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
  });
}

int claimSlot() {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::uintptr_t expected = 0;
    if (slots[i].begin.compare_exchange_strong(expected, busy, std::memory_order_acq_rel)) return static_cast<int>(i);
  }
  return -1;
}

// Reads what `fd` holds from its start into `out`, at most `size` bytes.
bool readInto(int fd, std::string& out, std::size_t size) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

}  // namespace

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::uint64_t maxBytes,
                                           bool followLinks) {
  const auto opened = openRegularFile(path, maxBytes, followLinks);
  if (!opened) return std::nullopt;
  MappedFile file;
  file.fd_ = opened->fd;
  file.size_ = file.fileSize_ = static_cast<std::size_t>(opened->size);
  if (file.size_ == 0) return file;

  installHandler();
  file.slot_ = claimSlot();
  if (file.slot_ >= 0) {
    void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd_, 0);
    if (data != MAP_FAILED) {
      file.data_ = static_cast<const char*>(data);
      Slot& slot = slots[static_cast<std::size_t>(file.slot_)];
      slot.cut.store(false, std::memory_order_relaxed);
      slot.end.store(reinterpret_cast<std::uintptr_t>(data) + file.size_, std::memory_order_relaxed);
      slot.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
      return file;
    }
    slots[static_cast<std::size_t>(file.slot_)].begin.store(0, std::memory_order_release);
    file.slot_ = -1;
  }
  // Every slot taken, or a file system that cannot map: read it as a copy.
  if (!readInto(file.fd_, file.copy_, file.fileSize_)) {
    const int error = errno;
    throw FileReadError(std::generic_category().message(error), error);
  }
  file.data_ = file.copy_.data();
  file.size_ = file.copy_.size();  // shorter when the file was cut meanwhile
  return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this == &other) return *this;
  release();
  fd_ = std::exchange(other.fd_, -1);
  size_ = std::exchange(other.size_, 0);
  fileSize_ = std::exchange(other.fileSize_, 0);
  slot_ = std::exchange(other.slot_, -1);
  copy_ = std::move(other.copy_);
  const char* data = std::exchange(other.data_, nullptr);
  data_ = slot_ < 0 ? copy_.data() : data;  // a moved string may move its bytes
  return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
  if (slot_ >= 0) {
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    slot.begin.store(busy, std::memory_order_release);
    ::munmap(const_cast<char*>(data_), size_);
    slot.end.store(0, std::memory_order_relaxed);
    slot.begin.store(0, std::memory_order_release);
    slot_ = -1;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = fileSize_ = 0;
  copy_.clear();
}

bool MappedFile::changedWhileMapped() const {
  if (slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].cut.load(std::memory_order_acquire)) return true;
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return true;
  return static_cast<std::uint64_t>(st.st_size) != fileSize_ || size_ != fileSize_;
}

}  // namespace platform
