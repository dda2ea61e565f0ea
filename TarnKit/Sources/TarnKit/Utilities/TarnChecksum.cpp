/*
 * Computes SHA-256 digests of files as lowercase hex. sha256() feeds the whole file through in
 * chunks, while partialFingerprint() hashes the size and a sample from each end, so its cost does
 * not grow with the file. Both read through InputFile, which owns the descriptor, and collect into
 * Sha256, which owns the libcrypto context. File failures surface as filesystem_error.
 */
#include "TarnKit/Utilities/TarnChecksum.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Runtime/Libcrypto.hpp"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace tarnkit {
namespace {

[[noreturn]] void throwFileError(const std::string& what, const std::filesystem::path& file, int error) {
  throw std::filesystem::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

class InputFile {
 public:
  // Only regular files: a FIFO would hold the reader until a writer came, a
  // device would never end.
  explicit InputFile(const std::filesystem::path& path) : path_(path) {
    std::optional<platform::OpenedRegularFile> opened;
    try {
      opened = platform::openRegularFile(path, std::numeric_limits<std::uint64_t>::max());
    } catch (const platform::FileReadError& e) {
      throwFileError(std::string("open: ") + e.what(), path, e.error());
    }
    // An empty result carries no error code of its own, so it is reported as ENOENT.
    if (!opened) throwFileError("open", path, ENOENT);
    fd_ = opened->fd;
    size_ = opened->size;
  }
  ~InputFile() { ::close(fd_); }  // a close error after reading changes nothing
  // A copy would close the same descriptor a second time.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The size the file had when it was opened.
  std::uint64_t size() const { return size_; }

  // Reads up to `size` bytes; fewer only at the end of the file.
  std::size_t read(unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    // One read() may return less than asked for before the end. Filling the buffer keeps the
    // samples in partialFingerprint() from depending on how the reads happen to be split.
    while (done < size) {
      ssize_t n = ::read(fd_, into + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throwFileError("read", path_, errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void seek(std::int64_t offset) {
    if (::lseek(fd_, offset, SEEK_SET) < 0) throwFileError("seek", path_, errno);
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

class Sha256 {
 public:
  // crypto_ is declared before context_ because creating and freeing the context go through it.
  // When the digest setup fails, context_ already exists and is freed as the exception leaves.
  Sha256() : crypto_(platform::libcrypto()), context_(crypto_.EVP_MD_CTX_new(), crypto_.EVP_MD_CTX_free) {
    if (!context_ || crypto_.EVP_DigestInit_ex(context_.get(), crypto_.EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("SHA-256 is not available");
  }
  void add(const void* data, std::size_t size) { crypto_.EVP_DigestUpdate(context_.get(), data, size); }
  // Finishes the digest, so call it once, after the last add().
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    crypto_.EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      // High half first: the byte 0x3C gives "3c".
      out += digits[digest[i] >> 4];
      out += digits[digest[i] & 0xF];
    }
    return out;
  }

 private:
  const platform::Libcrypto& crypto_;
  std::unique_ptr<EVP_MD_CTX, decltype(&::EVP_MD_CTX_free)> context_;
};

}  // namespace

std::string TarnChecksum::sha256(const std::filesystem::path& file, std::int64_t chunkSize) {
  // A chunk of zero bytes would read nothing and hash every file as empty.
  const auto chunk = static_cast<std::size_t>(std::max(chunkSize, minimumChunkSize));
  InputFile input(file);
  Sha256 digest;
  // The chunk size sets the memory used and the number of reads, not the digest.
  std::vector<unsigned char> buffer(chunk);
  while (std::size_t n = input.read(buffer.data(), buffer.size())) digest.add(buffer.data(), n);
  return digest.hex();
}

// Equal fingerprints do not prove equal files: a change between the two samples that keeps the
// size gives the same result.
std::string TarnChecksum::partialFingerprint(const std::filesystem::path& file, std::int64_t sampleBytes) {
  InputFile input(file);
  const auto size = static_cast<std::int64_t>(input.size());
  const std::int64_t sample = std::max<std::int64_t>(sampleBytes, 0);
  Sha256 digest;
  unsigned char sizeBytes[8];
  // Lowest byte first whatever the machine's byte order: a size of 258 gives 2, 1 and six zeros.
  // Hashing the size separates files whose samples match but whose lengths differ.
  for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (8 * i));
  digest.add(sizeBytes, sizeof sizeBytes);

  // Never more than the file holds, however large the sample asked for.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(sample, size)));
  digest.add(buffer.data(), input.read(buffer.data(), buffer.size()));
  // Otherwise the first read already covered the whole file. With a sample of 4, a 10-byte file
  // adds bytes 0-3 and 6-9; a 6-byte file adds 0-3 and 2-5, which overlap.
  if (sample < size) {
    input.seek(size - sample);
    digest.add(buffer.data(), input.read(buffer.data(), buffer.size()));
  }
  return digest.hex();
}

}  // namespace tarnkit
