/*
 * Tests the LZFSE decoder on fixture files with known originals, on cut, damaged and rewritten
 * forms of those files, and on small streams assembled by hand. The block builders put a magic and
 * sizes in front of a payload, with the decoded size of an LZVN block free to disagree with its
 * content. toV1Stream rewrites packed v2 headers as v1 headers, using the bit reader and the
 * little-endian helpers. Expected failures go through decodeFailure, which reduces a thrown
 * LzfseError to its Reason so that tests can compare it.
 */
#include "Platform/Compression/Lzfse.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Lzfse;
using platform::LzfseError;
using Reason = platform::LzfseError::Reason;

// The name keeps its ".lzfse" ending, so a lookup has to use the full form, such as
// "repeat.txt.lzfse".
struct FixturePair {
  std::string name;
  std::string compressed;
  std::string original;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string readBinary(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every "<name>.lzfse" of the fixtures with its original "<name>".
const std::vector<FixturePair>& fixtures() {
  static const std::vector<FixturePair> all = [] {
    std::vector<FixturePair> out;
    for (const auto& entry : fs::directory_iterator(fs::path(PLATFORM_TEST_FIXTURES) / "lzfse")) {
      const fs::path& p = entry.path();
      if (p.extension() != ".lzfse") continue;
      fs::path original = p;
      // Only the last extension goes: "repeat.txt.lzfse" becomes "repeat.txt".
      original.replace_extension();
      out.push_back({p.filename().string(), readBinary(p), readBinary(original)});
    }
    // Directory order is unspecified; sorting makes the fixtures run in the same order everywhere.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
  }();
  return all;
}

// Returns why decoding failed. If it succeeds, the running test is marked as failed here, so the
// Reason returned after that is only a filler and cannot make a test pass, even one that expects
// corrupt. Exceptions of other types go through to the test.
Reason decodeFailure(std::string_view stream, Lzfse::DecodeOptions options = {}) {
  try {
    Lzfse::decode(stream, options);
  } catch (const LzfseError& e) {
    return e.reason();
  }
  ADD_FAILURE() << "decoding succeeded";
  return Reason::corrupt;
}

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// The header is 8 bytes, the magic and the size, which is the step toV1Stream uses to skip such a
// block.
std::string rawBlock(std::string_view bytes) {
  return "bvx-" + le32(static_cast<std::uint32_t>(bytes.size())) + std::string(bytes);
}

// The decoded size is the caller's claim and is not checked against the payload, so tests can
// state one that is too small or too large. The payload size is always the real one. Together with
// the magic they make a 12-byte header.
std::string lzvnBlock(std::uint32_t decodedSize, std::string_view payload) {
  return "bvxn" + le32(decodedSize) + le32(static_cast<std::uint32_t>(payload.size())) + std::string(payload);
}

// The length is given because the constructor would otherwise stop at the first zero byte and keep
// one byte of the eight.
const std::string kLzvnEnd("\x06\0\0\0\0\0\0\0", 8);
const std::string kEnd = "bvx$";

// ---- v2 to v1 conversion: the encoder only writes packed (v2) headers, so the
// v1 path is proven by unpacking real v2 blocks into v1 blocks by hand.

class LsbBits {
 public:
  // Takes byte offsets, the end excluded, and counts in bits from then on. The string is held by
  // reference and must outlive the reader.
  LsbBits(const std::string& s, std::size_t begin, std::size_t end) : s_(s), pos_(begin * 8), end_(end * 8) {}
  std::uint32_t take(int n) {
    // The first bit read becomes bit 0 of the result, and bits leave each byte from its lowest
    // upwards. Reading past the end throws instead of supplying zeros.
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      if (pos_ >= end_) throw std::runtime_error("frequency table overrun");
      v |= std::uint32_t((static_cast<unsigned char>(s_[pos_ / 8]) >> (pos_ % 8)) & 1) << i;
    }
    return v;
  }
  // Reads from a copy, so the position stays put. Near the end it takes only the bits that are
  // left, and the missing upper ones count as zero. takeFrequency needs this, since the last code
  // may be shorter than the 4 bits it looks at.
  std::uint32_t peek(int n) const {
    LsbBits copy = *this;
    return copy.take(std::min<int>(n, static_cast<int>(end_ - pos_)));
  }

 private:
  const std::string& s_;
  std::size_t pos_, end_;
};

// Undoes a variable-length code whose lowest bits tell its length: 2 bits give 0 or 1, 3 bits give
// 2 or 3, 5 bits give 4 to 7, 8 bits give 8 to 23, and 14 bits give 24 to 1047. For example, the
// bits 01011 end in 011, so five are taken, and 4 + (11 >> 3) makes 5. The tests run from the
// shortest prefix to the longest, and the last line takes what remains, the prefix 1111.
std::uint16_t takeFrequency(LsbBits& bits) {
  std::uint32_t low = bits.peek(4);
  if ((low & 1) == 0) return static_cast<std::uint16_t>(bits.take(2) >> 1);
  if ((low & 3) == 1) return static_cast<std::uint16_t>(2 + (bits.take(3) >> 2));
  if ((low & 7) == 3) return static_cast<std::uint16_t>(4 + (bits.take(5) >> 3));
  if ((low & 15) == 7) return static_cast<std::uint16_t>(8 + (bits.take(8) >> 4));
  return static_cast<std::uint16_t>(24 + (bits.take(14) >> 4));
}

std::uint64_t le64At(const std::string& s, std::size_t at) {
  std::uint64_t v = 0;
  // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over the
  // higher bits.
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}
std::uint32_t le32At(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// The width must stay below 64, as a shift by 64 is undefined, and a field wider than 32 bits
// would be cut by the return type. The widest one read here is 32.
std::uint32_t bitsOf(std::uint64_t v, int offset, int width) {
  return static_cast<std::uint32_t>((v >> offset) & ((std::uint64_t{1} << width) - 1));
}

void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Walks the stream block by block, copying stored and LZVN blocks whole and giving each v2 block a
// v1 header. The payload bytes are the same in both forms, so only the header is rebuilt. It
// returns at the end marker, dropping anything behind it, and throws on an unknown magic.
std::string toV1Stream(const std::string& stream) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::string magic = stream.substr(pos, 4);
    if (magic == "bvx$") return out + magic;
    if (magic == "bvx-") {
      std::size_t n = 8 + le32At(stream, pos + 4);
      out += stream.substr(pos, n);
      pos += n;
      continue;
    }
    if (magic == "bvxn") {
      std::size_t n = 12 + le32At(stream, pos + 8);
      out += stream.substr(pos, n);
      pos += n;
      continue;
    }
    if (magic != "bvx2") throw std::runtime_error("unexpected block " + magic);
    // The v2 fixed part is 32 bytes: magic, decoded size, then three 64-bit words packed with bit
    // fields. The header size in the third word counts the frequency table that follows as well.
    std::uint64_t v0 = le64At(stream, pos + 8), v1 = le64At(stream, pos + 16), v2 = le64At(stream, pos + 24);
    std::uint32_t headerSize = bitsOf(v2, 0, 32);
    // The last of the 360 frequencies ends at 50 + 2 * 360 = 770; the remaining two bytes stay
    // zero as padding.
    std::string h(772, '\0');
    // Written low byte first, this number spells "bvx1".
    put32(h, 0, 0x31787662);
    put32(h, 4, le32At(stream, pos + 4));
    std::uint32_t literalPayload = bitsOf(v0, 20, 20), lmdPayload = bitsOf(v1, 40, 20);
    put32(h, 8, literalPayload + lmdPayload);
    put32(h, 12, bitsOf(v0, 0, 20));
    put32(h, 16, bitsOf(v0, 40, 20));
    put32(h, 20, literalPayload);
    put32(h, 24, lmdPayload);
    // The field holds 0 to 7 for a bit count of -7 to 0, so 5 means -2. The v1 header stores the
    // signed value in 32 bits.
    put32(h, 28, static_cast<std::uint32_t>(static_cast<std::int32_t>(bitsOf(v0, 60, 3)) - 7));
    for (int i = 0; i < 4; ++i) put16(h, 32 + 2 * i, bitsOf(v1, 10 * i, 10));
    put32(h, 40, static_cast<std::uint32_t>(static_cast<std::int32_t>(bitsOf(v1, 60, 3)) - 7));
    put16(h, 44, bitsOf(v2, 32, 10));
    put16(h, 46, bitsOf(v2, 42, 10));
    put16(h, 48, bitsOf(v2, 52, 10));
    LsbBits freq(stream, pos + 32, pos + headerSize);
    // A header of exactly 32 bytes carries no table, and its frequencies stay zero.
    for (int i = 0; i < 360 && headerSize > 32; ++i) put16(h, 50 + 2 * i, takeFrequency(freq));
    out += h + stream.substr(pos + headerSize, literalPayload + lmdPayload);
    pos += headerSize + literalPayload + lmdPayload;
  }
}

class LzfseTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home_;
};

TEST_F(LzfseTest, SharedFixturesDecodeByteForByte) {
  // Without a minimum, a fixture folder with no streams in it would let the loop pass without
  // checking anything.
  ASSERT_GE(fixtures().size(), 5u);
  for (const auto& f : fixtures()) {
    SCOPED_TRACE(f.name);
    std::string decoded = Lzfse::decode(f.compressed);
    ASSERT_EQ(decoded.size(), f.original.size());
    EXPECT_TRUE(decoded == f.original);
  }
}

TEST_F(LzfseTest, EveryTruncationFailsAsTruncated) {
  for (const auto& f : fixtures()) {
    SCOPED_TRACE(f.name);
    const std::size_t size = f.compressed.size();
    // Small streams: every length. Large ones: a stride through the body plus
    // every length near the start (headers) and the end (the end marker).
    const std::size_t stride = size <= 4096 ? 1 : size / 997;
    // The cut stays below the full size, because the whole stream decodes. Cut 0 is the empty
    // input, which counts as truncated too.
    for (std::size_t cut = 0; cut < size; cut += (cut < 1024 || cut + 64 >= size) ? 1 : stride) {
      SCOPED_TRACE(cut);
      EXPECT_EQ(decodeFailure(std::string_view(f.compressed).substr(0, cut)), Reason::truncated);
    }
  }
}

// Damage anywhere must end in a decoded result or an LzfseError; the decoder
// must neither crash nor let another exception out (the fuzz target covers
// this far more widely under the sanitizers).
TEST_F(LzfseTest, FlippedBytesDecodeOrFailCleanly) {
  const unsigned char masks[] = {0x01, 0x10, 0x80, 0xff};
  for (const auto& f : fixtures()) {
    SCOPED_TRACE(f.name);
    // About 400 positions are damaged per large fixture: 10000 bytes give a stride of 25, and with
    // four masks 1600 decodes. The lower bound of 1 matters for files under 400 bytes, where a
    // stride of 0 would never end the loop.
    const std::size_t stride = std::max<std::size_t>(1, f.compressed.size() / 400);
    for (std::size_t at = 0; at < f.compressed.size(); at += stride) {
      for (unsigned char mask : masks) {
        // Each round starts from a fresh copy, so exactly one byte differs from the fixture.
        std::string damaged = f.compressed;
        damaged[at] = static_cast<char>(damaged[at] ^ mask);
        try {
          Lzfse::decode(damaged);
        } catch (const LzfseError&) {
        }
      }
    }
  }
}

TEST_F(LzfseTest, V1BlocksDecodeLikeTheirV2Forms) {
  int converted = 0;
  for (const auto& f : fixtures()) {
    if (f.compressed.substr(0, 4) != "bvx2") continue;
    SCOPED_TRACE(f.name);
    std::string v1 = toV1Stream(f.compressed);
    ASSERT_EQ(v1.substr(0, 4), "bvx1");
    EXPECT_TRUE(Lzfse::decode(v1) == f.original);
    // Counted so that the check after the loop fails if the fixtures stop containing v2 streams.
    // The cuts below fall right after the magic, inside the header, and one byte short of its 772.
    ++converted;
    // A v1 header cut anywhere is a truncation too.
    for (std::size_t cut : {4u, 100u, 771u}) EXPECT_EQ(decodeFailure(v1.substr(0, cut)), Reason::truncated);
  }
  EXPECT_GE(converted, 2);
}

TEST_F(LzfseTest, OutputLimitStopsLargeStreams) {
  const auto it =
      std::find_if(fixtures().begin(), fixtures().end(), [](const auto& f) { return f.name == "repeat.txt.lzfse"; });
  ASSERT_NE(it, fixtures().end());
  EXPECT_EQ(decodeFailure(it->compressed, {.maxOutputSize = 1000}), Reason::outputLimit);
  // One byte under the real size must fail and the exact size must pass, so the limit itself is
  // still allowed.
  EXPECT_EQ(decodeFailure(it->compressed, {.maxOutputSize = it->original.size() - 1}), Reason::outputLimit);
  EXPECT_EQ(Lzfse::decode(it->compressed, {.maxOutputSize = it->original.size()}).size(), it->original.size());
  // A stored block that merely claims a huge size is refused before any copy.
  EXPECT_EQ(decodeFailure("bvx-" + le32(0xfffffff0u) + "abc" + kEnd, {.maxOutputSize = 1u << 20}), Reason::truncated);
  // The twelve 0x0e opcodes do nothing and produce no output, so the limit can only be exceeded by
  // the claimed size of 1000. They also lengthen the payload, unlike the case below, whose claim
  // is refused as corrupt.
  EXPECT_EQ(decodeFailure(lzvnBlock(1000, std::string(12, '\x0e') + kLzvnEnd) + kEnd, {.maxOutputSize = 999}),
            Reason::outputLimit);
  // A claim that the payload could never meet is damage, found before any work.
  EXPECT_EQ(decodeFailure(lzvnBlock(0xfffffff0u, kLzvnEnd) + kEnd), Reason::corrupt);
}

// When a failure is set, the expected text is not looked at.
struct HandBuiltCase {
  const char* name;
  std::string stream;
  std::string expected;  // when it decodes
  std::optional<Reason> failure;
};

TEST_F(LzfseTest, HandBuiltStreams) {
  // The literal is split because a hex escape takes in every hex digit after it, and a, b and c
  // are hex digits. The opcode 0xe3 copies the three bytes that follow it.
  const std::string sml_l_abc =
      "\xe3"
      "abc";
  // Opcodes containing a zero byte are built with an explicit length. In "\x00\x03" the second
  // byte is the distance of a 3-byte match, so a 4 there points before the three bytes written so
  // far. In the overlapping case "\x38\x02" copies 10 bytes from 2 back, making 12 with "ab".
  // Literals running out of the payload are corrupt, whereas a payload running out of the input,
  // cut to 14 bytes, is truncated.
  const std::vector<HandBuiltCase> cases = {
      {"empty input", "", "", Reason::truncated},
      {"only the end", kEnd, "", std::nullopt},
      {"stored", rawBlock("abc") + kEnd, "abc", std::nullopt},
      {"two stored blocks", rawBlock("ab") + rawBlock("") + rawBlock("cd") + kEnd, "abcd", std::nullopt},
      {"bytes after the end are ignored", rawBlock("x") + kEnd + "garbage", "x", std::nullopt},
      {"unknown magic", "bvxZ" + kEnd, "", Reason::badBlockMagic},
      {"end magic cut", rawBlock("x") + "bvx", "", Reason::truncated},
      {"LZVN literals", lzvnBlock(3, sml_l_abc + kLzvnEnd) + kEnd, "abc", std::nullopt},
      {"LZVN match into the previous block",
       rawBlock("abc") + lzvnBlock(3, std::string("\x00\x03", 2) + kLzvnEnd) + kEnd, "abcabc", std::nullopt},
      {"LZVN overlapping match",
       lzvnBlock(12,
                 "\xe2"
                 "ab"
                 "\x38\x02" +
                     kLzvnEnd) +
           kEnd,
       "abababababab", std::nullopt},
      {"LZVN long match on the previous distance",
       lzvnBlock(54, sml_l_abc + std::string("\x00\x03", 2) + "\xf0\x20" + kLzvnEnd) + kEnd,
       [] {
         std::string s;
         // Three literals, a match of 3 and a long match of 0x20 + 16 = 48 make 54 bytes, which is
         // "abc" 18 times.
         for (int i = 0; i < 18; ++i) s += "abc";
         return s;
       }(),
       std::nullopt},
      {"LZVN large literal and nop",
       lzvnBlock(20,
                 "\x0e"
                 "\xe0\x04"
                 "abcdefghijklmnopqrst" +
                     kLzvnEnd) +
           kEnd,
       "abcdefghijklmnopqrst", std::nullopt},
      {"LZVN distance past the output", lzvnBlock(6, sml_l_abc + std::string("\x00\x04", 2) + kLzvnEnd) + kEnd, "",
       Reason::corrupt},
      {"LZVN zero distance", lzvnBlock(6, sml_l_abc + std::string("\x00\x00", 2) + kLzvnEnd) + kEnd, "",
       Reason::corrupt},
      {"LZVN previous distance before any",
       lzvnBlock(4,
                 "\x46"
                 "x" +
                     kLzvnEnd) +
           kEnd,
       "", Reason::corrupt},
      {"LZVN undefined opcode", lzvnBlock(3, "\xd0" + kLzvnEnd) + kEnd, "", Reason::corrupt},
      {"LZVN without end marker", lzvnBlock(3, sml_l_abc) + kEnd, "", Reason::corrupt},
      {"LZVN short of its size", lzvnBlock(4, sml_l_abc + kLzvnEnd) + kEnd, "", Reason::corrupt},
      {"LZVN past its size", lzvnBlock(2, sml_l_abc + kLzvnEnd) + kEnd, "", Reason::corrupt},
      {"LZVN literals past the payload",
       lzvnBlock(5,
                 "\xe5"
                 "ab") +
           kEnd,
       "", Reason::corrupt},
      {"LZVN payload past the input", lzvnBlock(3, sml_l_abc + kLzvnEnd).substr(0, 14), "", Reason::truncated},
      {"v2 header size below its fixed part", "bvx2" + le32(1) + std::string(24, '\0') + kEnd, "", Reason::corrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failure) {
      EXPECT_EQ(decodeFailure(c.stream), *c.failure);
    } else {
      EXPECT_EQ(Lzfse::decode(c.stream), c.expected);
    }
  }
}

}  // namespace
