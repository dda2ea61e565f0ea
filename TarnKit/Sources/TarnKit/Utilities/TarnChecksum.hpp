// File digests: a full SHA-256 read in bounded chunks, and a cheap fingerprint of
// a large file from its size, head and tail. File errors are thrown unchanged as
// std::filesystem::filesystem_error; no partial result is ever returned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarnkit {

class TarnChecksum {
 public:
  // Chunks smaller than this are raised to it; the digest never depends on it.
  static constexpr std::int64_t minimumChunkSize = 4096;

  // 64 lowercase hexadecimal digits.
  static std::string sha256(const std::filesystem::path& file, std::int64_t chunkSize = 1 << 20);
  // SHA-256 over the size (8 bytes, little-endian), the first `sampleBytes` and the
  // last `sampleBytes` bytes. A negative sample counts as 0.
  static std::string partialFingerprint(const std::filesystem::path& file, std::int64_t sampleBytes);
};

}  // namespace tarnkit
