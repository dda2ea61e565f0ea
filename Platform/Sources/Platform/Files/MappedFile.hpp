// A stored document read in place: its pages are mapped from the page cache
// instead of being copied into fresh memory, which for a file of many megabytes
// costs more than everything else a command does with it.
//
// A mapped file that another program cuts short while it is mapped would kill the
// process with SIGBUS at the first read past its new end. A process-wide handler
// turns that into zeros for the lost pages and a mark on the mapping, so the
// reader finishes and then learns through changedWhileMapped() that what it read
// is not what the file held; other SIGBUS signals go where they went before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class MappedFile {
 public:
  // Opens and maps `path` with readRegularFile's checks: nothing when the file
  // does not exist, FileReadError (from AtomicFile.hpp) for anything else that
  // keeps it from being read.
  static std::optional<MappedFile> open(const std::filesystem::path& path, std::uint64_t maxBytes,
                                        bool followLinks = true);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // The file's bytes as they were when it was opened; valid while this lives.
  std::string_view bytes() const { return {data_, size_}; }

  // Whether the file lost bytes since it was opened (pages read after that show
  // zeros) or now has another size: what was read from it cannot be trusted.
  bool changedWhileMapped() const;

 private:
  MappedFile() = default;
  void release() noexcept;

  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;      // the bytes there are to read
  std::size_t fileSize_ = 0;  // the file's size when it was opened
  int slot_ = -1;             // the handler's record of this mapping, or -1
  std::string copy_;          // the bytes, when they could not be mapped
};

}  // namespace platform
