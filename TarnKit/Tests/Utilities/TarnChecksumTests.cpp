/*
 * Checks a full SHA-256 of a file and a cheaper fingerprint made from its size and samples of both
 * ends. Each test writes small files into a temporary home and hashes them by path. The
 * fingerprint's layout is verified by writing the expected bytes to another file and taking its
 * full digest, so those checks rely on sha256 being right, which the first test establishes with
 * known digests.
 */
#include "TarnKit/Utilities/TarnChecksum.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

constexpr const char* emptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* abcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class TarnChecksumTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;

  // Binary mode keeps the bytes exact, and the unnamed stream closes at the end of its statement,
  // so the content is on file before the path is returned.
  fs::path file(const std::string& name, const std::string& bytes) {
    auto path = home.home() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

}  // namespace

TEST_F(TarnChecksumTest, Sha256DoesNotDependOnChunkSize) {
  EXPECT_EQ(TarnChecksum::sha256(file("empty", "")), emptySha256);
  auto abc = file("abc", "abc");
  // 300'000 is no multiple of 4096 or 65536, so those chunk sizes end in a partial read, and 1 <<
  // 20 takes the whole file at once.
  std::string big(300'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  auto large = file("large", big);
  const std::string largeDigest = TarnChecksum::sha256(large);
  EXPECT_EQ(largeDigest.size(), 64u);

  // 0 and negative chunks used to hash every file as if it were empty.
  for (std::int64_t chunk : {-1L, 0L, 1L, 3L, 4096L, 65536L, 1L << 20}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(TarnChecksum::sha256(abc, chunk), abcSha256);
    EXPECT_EQ(TarnChecksum::sha256(large, chunk), largeDigest);
  }
}

TEST_F(TarnChecksumTest, FileErrorsAreRaisedUnchanged) {
  try {
    TarnChecksum::sha256(home.home() / "missing");
    // Reached if nothing was thrown; FAIL records the failure and returns from the test.
    FAIL();
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), home.home() / "missing");
  }
  // A folder must raise an error too, not come out as the digest of empty input.
  try {
    TarnChecksum::sha256(home.home());
    FAIL();
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
  EXPECT_THROW(TarnChecksum::partialFingerprint(home.home() / "missing", 16), fs::filesystem_error);
}

// Samples of 100 bytes cover just the equal ends, so a and b match. At 101 each sample takes in
// one middle byte, x against y. The longer file has the same ends and differs by size alone.
TEST_F(TarnChecksumTest, PartialFingerprintSeesSizeHeadAndTailOnly) {
  const std::string head(100, 'h'), tail(100, 't');
  auto a = file("a", head + std::string(1000, 'x') + tail);
  auto b = file("b", head + std::string(1000, 'y') + tail);
  auto longer = file("longer", head + std::string(1001, 'x') + tail);
  EXPECT_EQ(TarnChecksum::partialFingerprint(a, 100), TarnChecksum::partialFingerprint(b, 100));
  EXPECT_NE(TarnChecksum::partialFingerprint(a, 100), TarnChecksum::partialFingerprint(longer, 100));
  EXPECT_NE(TarnChecksum::partialFingerprint(a, 101), TarnChecksum::partialFingerprint(b, 101));
}

TEST_F(TarnChecksumTest, PartialFingerprintDigestLayout) {
  // SHA-256 of: size as 8 little-endian bytes, the head sample, the tail sample.
  auto f = file("f", "abcdef");
  // The length 8 is required, since the string would otherwise stop at the first zero byte. With 4
  // of 6 bytes sampled the ends overlap, and "cd" is hashed twice.
  auto expected = file("expected", std::string("\x06\0\0\0\0\0\0\0", 8) + "abcd" + "cdef");
  EXPECT_EQ(TarnChecksum::partialFingerprint(f, 4), TarnChecksum::sha256(expected));

  // Once the sample reaches the file size, the content goes in once and not as head plus tail.
  auto whole = file("whole", std::string("\x06\0\0\0\0\0\0\0", 8) + "abcdef");
  EXPECT_EQ(TarnChecksum::partialFingerprint(f, 6), TarnChecksum::sha256(whole));
  EXPECT_EQ(TarnChecksum::partialFingerprint(f, 1'000'000), TarnChecksum::sha256(whole));

  // A sample of zero or less leaves just the size to hash.
  auto sizeOnly = file("sizeOnly", std::string("\x06\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(TarnChecksum::partialFingerprint(f, 0), TarnChecksum::sha256(sizeOnly));
  EXPECT_EQ(TarnChecksum::partialFingerprint(f, -5), TarnChecksum::sha256(sizeOnly));
}
