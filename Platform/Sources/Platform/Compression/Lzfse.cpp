#include "Platform/Compression/Lzfse.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

LzfseError::LzfseError(Reason reason, const std::string& message)
    : std::runtime_error("LZFSE: " + message), reason_(reason) {}

namespace {

using Reason = LzfseError::Reason;

[[noreturn]] void fail(Reason reason, const char* message) { throw LzfseError(reason, message); }
[[noreturn]] void corrupt(const char* message) { fail(Reason::corrupt, message); }

constexpr std::uint32_t kEndOfStreamMagic = 0x24787662;  // "bvx$"
constexpr std::uint32_t kRawMagic = 0x2d787662;          // "bvx-"
constexpr std::uint32_t kV1Magic = 0x31787662;           // "bvx1"
constexpr std::uint32_t kV2Magic = 0x32787662;           // "bvx2"
constexpr std::uint32_t kLzvnMagic = 0x6e787662;         // "bvxn"

// Room past the logical end of the output and literal buffers, so that literal
// and match copies can move whole 16-byte chunks without a tail loop.
constexpr std::size_t kSlack = 32;

std::uint32_t load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// ---- output --------------------------------------------------------------------

// The decoded bytes so far, plus writable slack beyond the block being decoded.
// The result is built in place in one string: a single allocation, which the
// allocator can hand back on the next decode instead of fresh pages.
class Output {
 public:
  explicit Output(std::size_t limit) : limit_(limit) {}

  // Room for the size the block headers announce. Only reserved: the pages are
  // touched block by block, so an inflated claim costs address space only.
  void reserve(std::size_t expected) { bytes_.reserve(std::min(expected, limit_) + kSlack); }

  // Makes room for a block of `size` bytes and returns where it starts.
  std::uint8_t* beginBlock(std::size_t size) {
    if (size > limit_ - size_) fail(Reason::outputLimit, "decoded size exceeds the output limit");
    bytes_.resize(size_ + size + kSlack);
    blockSize_ = size;
    return data() + size_;
  }
  void endBlock() {
    size_ += blockSize_;
    bytes_.resize(size_);
  }

  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(bytes_.data()); }
  std::size_t size() const { return size_; }  // bytes of finished blocks
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  std::size_t size_ = 0;
  std::size_t blockSize_ = 0;
  std::size_t limit_;
};

// Copies `length` bytes that start `distance` bytes before `dst` (the regions may
// overlap: a short distance repeats a pattern). `dst + length + 15` must be
// writable and everything before `dst` readable back to `dst - distance`.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length) {
  std::size_t done = 0;
  // A period that is too short for chunked copying is widened by writing it out
  // until it is; any multiple of a period is a period too.
  while (distance < 16 && done < length) {
    std::size_t n = std::min(distance, length - done);
    std::memcpy(dst + done, dst + done - distance, n);
    done += n;
    distance *= 2;
  }
  for (; done < length; done += 16) std::memcpy(dst + done, dst + done - distance, 16);
}

// Copies `length` bytes between non-overlapping buffers in 16-byte chunks; both
// may be touched up to 15 bytes past `length`.
inline void copyWide(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) {
  for (std::size_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
}

// ---- stored and LZVN blocks ------------------------------------------------------

std::size_t decodeRawBlock(const std::uint8_t* in, std::size_t available, Output& out) {
  if (available < 8) fail(Reason::truncated, "stored block header is cut off");
  std::uint32_t size = load32(in + 4);
  if (size > available - 8) fail(Reason::truncated, "stored block is cut off");
  std::uint8_t* dst = out.beginBlock(size);
  if (size > 0) std::memcpy(dst, in + 8, size);
  out.endBlock();
  return 8 + std::size_t{size};
}

enum class LzvnOp : std::uint8_t {
  smallDistance,
  mediumDistance,
  largeDistance,
  previousDistance,
  smallMatch,
  largeMatch,
  smallLiteral,
  largeLiteral,
  nop,
  end,
  invalid
};

constexpr std::array<LzvnOp, 256> makeLzvnTable() {
  std::array<LzvnOp, 256> t{};
  for (int op = 0; op < 256; ++op) {
    LzvnOp kind;
    if (op >= 0xf0) {
      kind = op == 0xf0 ? LzvnOp::largeMatch : LzvnOp::smallMatch;
    } else if (op >= 0xe0) {
      kind = op == 0xe0 ? LzvnOp::largeLiteral : LzvnOp::smallLiteral;
    } else if (op >= 0xd0 || (op >= 0x70 && op < 0x80)) {
      kind = LzvnOp::invalid;
    } else if (op >= 0xa0 && op < 0xc0) {
      kind = LzvnOp::mediumDistance;
    } else if ((op & 7) == 7) {
      kind = LzvnOp::largeDistance;
    } else if ((op & 7) == 6) {
      if (op >= 0x40) kind = LzvnOp::previousDistance;
      else if (op == 0x06) kind = LzvnOp::end;
      else if (op == 0x0e || op == 0x16) kind = LzvnOp::nop;
      else kind = LzvnOp::invalid;
    } else {
      kind = LzvnOp::smallDistance;
    }
    t[static_cast<std::size_t>(op)] = kind;
  }
  return t;
}
constexpr std::array<LzvnOp, 256> kLzvnTable = makeLzvnTable();

// Decodes an LZVN payload into exactly `size` bytes at `out`'s current block.
void decodeLzvnPayload(const std::uint8_t* src, const std::uint8_t* srcEnd, Output& out, std::size_t size) {
  std::uint8_t* dst = out.beginBlock(size);
  const std::uint8_t* const base = out.data();  // after beginBlock, which may move the buffer
  std::uint8_t* const dstEnd = dst + size;
  std::size_t distance = 0;  // the previous match distance; none yet
  for (;;) {
    if (src >= srcEnd) corrupt("LZVN payload ends without an end marker");
    const std::uint8_t op = *src;
    const std::size_t left = static_cast<std::size_t>(srcEnd - src);
    std::size_t opLength = 1, literals = 0, match = 0;
    switch (kLzvnTable[op]) {
      case LzvnOp::smallDistance:  // LLMMMDDD DDDDDDDD
        if (left < 2) corrupt("LZVN opcode is cut off");
        opLength = 2;
        literals = op >> 6;
        match = ((op >> 3) & 7) + 3;
        distance = std::size_t(op & 7) << 8 | src[1];
        break;
      case LzvnOp::mediumDistance: {  // 101LLMMM DDDDDDMM DDDDDDDD
        if (left < 3) corrupt("LZVN opcode is cut off");
        opLength = 3;
        std::uint16_t tail = load16(src + 1);
        literals = (op >> 3) & 3;
        match = (std::size_t(op & 7) << 2 | (tail & 3)) + 3;
        distance = tail >> 2;
        break;
      }
      case LzvnOp::largeDistance:  // LLMMM111 DDDDDDDD DDDDDDDD
        if (left < 3) corrupt("LZVN opcode is cut off");
        opLength = 3;
        literals = op >> 6;
        match = ((op >> 3) & 7) + 3;
        distance = load16(src + 1);
        break;
      case LzvnOp::previousDistance:  // LLMMM110
        literals = op >> 6;
        match = ((op >> 3) & 7) + 3;
        break;
      case LzvnOp::smallMatch:  // 1111MMMM
        match = op & 0xf;
        break;
      case LzvnOp::largeMatch:  // 11110000 MMMMMMMM
        if (left < 2) corrupt("LZVN opcode is cut off");
        opLength = 2;
        match = std::size_t{src[1]} + 16;
        break;
      case LzvnOp::smallLiteral:  // 1110LLLL
        literals = op & 0xf;
        break;
      case LzvnOp::largeLiteral:  // 11100000 LLLLLLLL
        if (left < 2) corrupt("LZVN opcode is cut off");
        opLength = 2;
        literals = std::size_t{src[1]} + 16;
        break;
      case LzvnOp::nop: break;
      case LzvnOp::end:
        if (left < 8) corrupt("LZVN end marker is cut off");
        if (dst != dstEnd) corrupt("LZVN block decodes to another size than its header says");
        out.endBlock();
        return;
      case LzvnOp::invalid: corrupt("undefined LZVN opcode");
    }
    if (literals > left - opLength) corrupt("LZVN literals run past the payload");
    if (literals + match > static_cast<std::size_t>(dstEnd - dst)) corrupt("LZVN block overflows its size");
    src += opLength;
    if (literals > 0) {
      std::memcpy(dst, src, literals);
      src += literals;
      dst += literals;
    }
    if (match > 0) {
      if (distance == 0 || distance > static_cast<std::size_t>(dst - base))
        corrupt("LZVN match reaches before the start of the output");
      copyMatch(dst, distance, match);
      dst += match;
    }
  }
}

constexpr std::uint64_t kLzvnMaxExpansion = 136;

std::size_t decodeLzvnBlock(const std::uint8_t* in, std::size_t available, Output& out) {
  if (available < 12) fail(Reason::truncated, "LZVN block header is cut off");
  std::uint32_t size = load32(in + 4);
  std::uint32_t payload = load32(in + 8);
  if (payload > available - 12) fail(Reason::truncated, "LZVN block is cut off");
  // No opcode yields more than 271 bytes from 2 (a long match), so a block that
  // claims more cannot be met; refusing it early spares clearing its buffer.
  if (size > std::uint64_t{payload} * kLzvnMaxExpansion) corrupt("LZVN block claims more than its payload can hold");
  decodeLzvnPayload(in + 12, in + 12 + payload, out, size);
  return 12 + std::size_t{payload};
}

// ---- FSE-coded blocks -----------------------------------------------------------

constexpr int kLSymbols = 20, kMSymbols = 20, kDSymbols = 64, kLiteralSymbols = 256;
constexpr int kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;
constexpr int kFreqCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;
constexpr std::size_t kV1HeaderSize = 772;  // the fixed v1 header, padded to 4 bytes
constexpr std::size_t kV2FixedSize = 32;    // v2 header before its frequency tables
constexpr std::uint32_t kMaxCount = 1u << 20;
constexpr std::uint64_t kMaxMatchLength = 312 + (1u << 11) - 1;  // the last M symbol's range

// The header of an FSE block after unpacking (v2 packs the same fields tightly).
struct FseHeader {
  std::uint32_t rawBytes = 0;
  std::uint32_t literalCount = 0;
  std::uint32_t matchCount = 0;
  std::uint32_t literalPayloadBytes = 0;
  std::uint32_t lmdPayloadBytes = 0;
  std::int32_t literalBits = 0;
  std::array<std::uint16_t, 4> literalStates{};
  std::int32_t lmdBits = 0;
  std::uint16_t lState = 0, mState = 0, dState = 0;
  std::array<std::uint16_t, kFreqCount> freq{};  // L, M, D, literal tables in a row

  const std::uint16_t* lFreq() const { return freq.data(); }
  const std::uint16_t* mFreq() const { return freq.data() + kLSymbols; }
  const std::uint16_t* dFreq() const { return freq.data() + kLSymbols + kMSymbols; }
  const std::uint16_t* literalFreq() const { return freq.data() + kLSymbols + kMSymbols + kDSymbols; }
};

std::size_t readV1Header(const std::uint8_t* in, std::size_t available, FseHeader& h) {
  if (available < kV1HeaderSize) fail(Reason::truncated, "v1 block header is cut off");
  h.rawBytes = load32(in + 4);
  h.literalCount = load32(in + 12);
  h.matchCount = load32(in + 16);
  h.literalPayloadBytes = load32(in + 20);
  h.lmdPayloadBytes = load32(in + 24);
  h.literalBits = static_cast<std::int32_t>(load32(in + 28));
  for (int i = 0; i < 4; ++i) h.literalStates[i] = load16(in + 32 + 2 * i);
  h.lmdBits = static_cast<std::int32_t>(load32(in + 40));
  h.lState = load16(in + 44);
  h.mState = load16(in + 46);
  h.dState = load16(in + 48);
  for (int i = 0; i < kFreqCount; ++i) h.freq[i] = load16(in + 50 + 2 * i);
  return kV1HeaderSize;
}

// One frequency of a v2 header: a prefix code of 2, 3, 5, 8 or 14 bits read
// from the low end of `bits`.
std::uint16_t decodeFrequency(std::uint32_t bits, int& width) {
  static constexpr std::int8_t kWidth[32] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                             2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
  static constexpr std::int8_t kValue[32] = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                             0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
  std::uint32_t low = bits & 31;
  width = kWidth[low];
  if (width == 8) return static_cast<std::uint16_t>(8 + ((bits >> 4) & 0xf));
  if (width == 14) return static_cast<std::uint16_t>(24 + ((bits >> 4) & 0x3ff));
  return static_cast<std::uint16_t>(kValue[low]);
}

std::uint32_t field(std::uint64_t v, int offset, int width) {
  return static_cast<std::uint32_t>((v >> offset) & ((std::uint64_t{1} << width) - 1));
}

std::size_t readV2Header(const std::uint8_t* in, std::size_t available, FseHeader& h) {
  if (available < kV2FixedSize) fail(Reason::truncated, "v2 block header is cut off");
  h.rawBytes = load32(in + 4);
  const std::uint64_t v0 = load64(in + 8), v1 = load64(in + 16), v2 = load64(in + 24);
  h.literalCount = field(v0, 0, 20);
  h.literalPayloadBytes = field(v0, 20, 20);
  h.matchCount = field(v0, 40, 20);
  h.literalBits = static_cast<std::int32_t>(field(v0, 60, 3)) - 7;
  for (int i = 0; i < 4; ++i) h.literalStates[i] = static_cast<std::uint16_t>(field(v1, 10 * i, 10));
  h.lmdPayloadBytes = field(v1, 40, 20);
  h.lmdBits = static_cast<std::int32_t>(field(v1, 60, 3)) - 7;
  h.lState = static_cast<std::uint16_t>(field(v2, 32, 10));
  h.mState = static_cast<std::uint16_t>(field(v2, 42, 10));
  h.dState = static_cast<std::uint16_t>(field(v2, 52, 10));

  const std::size_t headerSize = field(v2, 0, 32);
  if (headerSize < kV2FixedSize) corrupt("v2 block header size is too small");
  if (headerSize > available) fail(Reason::truncated, "v2 block header is cut off");
  if (headerSize == kV2FixedSize) return headerSize;  // no tables: every frequency is 0

  const std::uint8_t* src = in + kV2FixedSize;
  const std::uint8_t* const end = in + headerSize;
  std::uint32_t accum = 0;
  int accumBits = 0;
  for (int i = 0; i < kFreqCount; ++i) {
    while (src < end && accumBits + 8 <= 32) {
      accum |= std::uint32_t{*src++} << accumBits;
      accumBits += 8;
    }
    int width = 0;
    h.freq[i] = decodeFrequency(accum, width);
    if (width > accumBits) corrupt("v2 frequency tables are cut off");
    accum >>= width;
    accumBits -= width;
  }
  if (accumBits >= 8 || src != end) corrupt("v2 frequency tables do not fill the header");
  return headerSize;
}

// Reads the payload of an FSE stream backwards: the encoder wrote it front to
// back, so the decoder starts at the end and takes bits from the top.
class BackwardBits {
 public:
  // `floor` is the lowest byte that may be loaded (reads may run a few bytes
  // before a payload's start; those bits are never used by a sound stream).
  BackwardBits(const std::uint8_t* floor, const std::uint8_t* end, std::int32_t extraBits) : floor_(floor) {
    if (extraBits < -7 || extraBits > 0) corrupt("bad bit count in block header");
    std::size_t bytes = extraBits != 0 ? 8 : 7;
    if (static_cast<std::size_t>(end - floor) < bytes) corrupt("FSE payload is too short");
    pos_ = end - bytes;
    accum_ = load64Partial(pos_, bytes);
    bits_ = static_cast<int>(bytes * 8) + extraBits;
    if (bits_ < 64 && (accum_ >> bits_) != 0) corrupt("FSE payload has stray high bits");
  }

  // Tops the accumulator up to 56..63 bits.
  void refill() {
    int loadBits = (63 - bits_) & ~7;
    std::size_t bytes = static_cast<std::size_t>(loadBits >> 3);
    if (bytes == 0) return;
    if (static_cast<std::size_t>(pos_ - floor_) < bytes) corrupt("FSE payload ends early");
    pos_ -= bytes;
    // pos_ + 8 never passes the stream end: the reader started at least 7 bytes
    // before it and has moved back by `bytes` >= 1 since.
    std::uint64_t incoming = load64(pos_) & ((std::uint64_t{1} << loadBits) - 1);
    accum_ = (accum_ << loadBits) | incoming;
    bits_ += loadBits;
  }

  // At most 56 bits between refills; the tables never ask for more.
  std::uint32_t pull(int n) {
    bits_ -= n;
    std::uint64_t result = accum_ >> bits_;
    accum_ &= (std::uint64_t{1} << bits_) - 1;
    return static_cast<std::uint32_t>(result);
  }

 private:
  static std::uint64_t load64Partial(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
  }

  const std::uint8_t* floor_;
  const std::uint8_t* pos_;
  std::uint64_t accum_ = 0;
  int bits_ = 0;
};

// The frequencies of one table may not claim more states than the table has.
void checkFrequencies(const std::uint16_t* freq, int symbols, int states) {
  int sum = 0;
  for (int i = 0; i < symbols; ++i) sum += freq[i];
  if (sum > states) corrupt("FSE frequencies exceed the table size");
}

// Walks the states of every symbol as the FSE decoder assigns them: a symbol of
// frequency f owns f consecutive states, the first j0 of which read k bits and
// the rest k-1, so that every next state stays below `states`.
template <class Emit>
void forEachState(const std::uint16_t* freq, int symbols, int states, Emit emit) {
  const int statesClz = std::countl_zero(static_cast<std::uint32_t>(states));
  int next = 0;
  for (int symbol = 0; symbol < symbols; ++symbol) {
    const int f = freq[symbol];
    if (f == 0) continue;
    const int k = std::countl_zero(static_cast<std::uint32_t>(f)) - statesClz;
    const int j0 = ((2 * states) >> k) - f;
    for (int j = 0; j < f; ++j, ++next) {
      if (j < j0) emit(next, symbol, k, ((f + j) << k) - states);
      else emit(next, symbol, k - 1, (j - j0) << (k - 1));
    }
  }
}

struct LiteralEntry {
  std::uint16_t delta;
  std::uint8_t bits;
  std::uint8_t symbol;
};

struct ValueEntry {
  std::uint8_t totalBits;  // state bits plus extra value bits
  std::uint8_t valueBits;
  std::uint16_t delta;
  std::int32_t base;
};

// States that no symbol owns (frequencies summing below the table size) stay
// zero entries: they lead back to state 0 and decode symbol 0.
void buildLiteralTable(const std::uint16_t* freq, std::array<LiteralEntry, kLiteralStates>& table) {
  table.fill({});
  forEachState(freq, kLiteralSymbols, kLiteralStates, [&](int state, int symbol, int k, int delta) {
    table[state] = {static_cast<std::uint16_t>(delta), static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(symbol)};
  });
}

template <std::size_t States>
void buildValueTable(const std::uint16_t* freq, int symbols, const std::uint8_t* extraBits,
                     const std::int32_t* baseValues, std::array<ValueEntry, States>& table) {
  table.fill({});
  forEachState(freq, symbols, static_cast<int>(States), [&](int state, int symbol, int k, int delta) {
    table[state] = {static_cast<std::uint8_t>(k + extraBits[symbol]), extraBits[symbol],
                    static_cast<std::uint16_t>(delta), baseValues[symbol]};
  });
}

constexpr std::uint8_t kLExtraBits[kLSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::int32_t kLBase[kLSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::uint8_t kMExtraBits[kMSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::int32_t kMBase[kMSymbols] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

// Distances: four symbols per extra-bit width 0..15, each base following on from
// the previous symbol's range.
struct DistanceCodes {
  std::uint8_t extraBits[kDSymbols];
  std::int32_t base[kDSymbols];
};
constexpr DistanceCodes makeDistanceCodes() {
  DistanceCodes c{};
  std::int32_t base = 0;
  for (int i = 0; i < kDSymbols; ++i) {
    c.extraBits[i] = static_cast<std::uint8_t>(i / 4);
    c.base[i] = base;
    base += std::int32_t{1} << c.extraBits[i];
  }
  return c;
}
constexpr DistanceCodes kDistanceCodes = makeDistanceCodes();

inline std::int32_t decodeValue(std::uint16_t& state, const ValueEntry* table, BackwardBits& bits) {
  const ValueEntry e = table[state];
  const std::uint32_t raw = bits.pull(e.totalBits);
  state = static_cast<std::uint16_t>(e.delta + (raw >> e.valueBits));
  return e.base + static_cast<std::int32_t>(raw & ((1u << e.valueBits) - 1));
}

inline std::uint8_t decodeLiteral(std::uint16_t& state, const LiteralEntry* table, BackwardBits& bits) {
  const LiteralEntry e = table[state];
  state = static_cast<std::uint16_t>(e.delta + bits.pull(e.bits));
  return e.symbol;
}

// Scratch space reused across the FSE blocks of one stream.
struct FseScratch {
  std::array<LiteralEntry, kLiteralStates> literalTable;
  std::array<ValueEntry, kLStates> lTable;
  std::array<ValueEntry, kMStates> mTable;
  std::array<ValueEntry, kDStates> dTable;
  std::vector<std::uint8_t> literals;
};

void checkHeader(const FseHeader& h) {
  if (h.literalCount > kMaxCount || h.matchCount > kMaxCount) corrupt("block header counts are out of range");
  // Every literal and the longest possible match each time: a larger claim can
  // never be met.
  if (h.rawBytes > std::uint64_t{h.literalCount} + std::uint64_t{h.matchCount} * kMaxMatchLength)
    corrupt("block claims more bytes than its literals and matches can give");
  for (std::uint16_t s : h.literalStates)
    if (s >= kLiteralStates) corrupt("literal state out of range");
  if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates) corrupt("match state out of range");
  checkFrequencies(h.lFreq(), kLSymbols, kLStates);
  checkFrequencies(h.mFreq(), kMSymbols, kMStates);
  checkFrequencies(h.dFreq(), kDSymbols, kDStates);
  checkFrequencies(h.literalFreq(), kLiteralSymbols, kLiteralStates);
}

void decodeLiterals(const FseHeader& h, const std::uint8_t* floor, const std::uint8_t* payload, FseScratch& s) {
  buildLiteralTable(h.literalFreq(), s.literalTable);
  const std::size_t padded = (std::size_t{h.literalCount} + 3) & ~std::size_t{3};
  s.literals.resize(padded + kSlack);
  BackwardBits bits(floor, payload + h.literalPayloadBytes, h.literalBits);
  std::array<std::uint16_t, 4> st = h.literalStates;
  const LiteralEntry* table = s.literalTable.data();
  std::uint8_t* lit = s.literals.data();
  for (std::size_t i = 0; i < padded; i += 4) {
    bits.refill();
    lit[i + 0] = decodeLiteral(st[0], table, bits);
    lit[i + 1] = decodeLiteral(st[1], table, bits);
    lit[i + 2] = decodeLiteral(st[2], table, bits);
    lit[i + 3] = decodeLiteral(st[3], table, bits);
  }
}

void decodeMatches(const FseHeader& h, const std::uint8_t* floor, const std::uint8_t* lmdEnd, FseScratch& s,
                   Output& out) {
  buildValueTable(h.lFreq(), kLSymbols, kLExtraBits, kLBase, s.lTable);
  buildValueTable(h.mFreq(), kMSymbols, kMExtraBits, kMBase, s.mTable);
  buildValueTable(h.dFreq(), kDSymbols, kDistanceCodes.extraBits, kDistanceCodes.base, s.dTable);

  BackwardBits bits(floor, lmdEnd, h.lmdBits);
  std::uint16_t lState = h.lState, mState = h.mState, dState = h.dState;
  std::uint8_t* dst = out.beginBlock(h.rawBytes);
  const std::uint8_t* const base = out.data();
  std::uint8_t* const dstEnd = dst + h.rawBytes;
  const std::uint8_t* lit = s.literals.data();
  const std::uint8_t* const litEnd = lit + h.literalCount;
  std::size_t distance = 0;  // carried over when a match repeats the previous one

  for (std::uint32_t n = 0; n < h.matchCount; ++n) {
    bits.refill();  // one refill covers L, M and D: at most 14 + 17 + 23 bits
    const std::size_t literals = static_cast<std::size_t>(decodeValue(lState, s.lTable.data(), bits));
    const std::size_t match = static_cast<std::size_t>(decodeValue(mState, s.mTable.data(), bits));
    const std::int32_t newDistance = decodeValue(dState, s.dTable.data(), bits);
    if (newDistance != 0) distance = static_cast<std::size_t>(newDistance);

    if (literals > static_cast<std::size_t>(litEnd - lit)) corrupt("block uses more literals than it has");
    if (literals + match > static_cast<std::size_t>(dstEnd - dst)) corrupt("block overflows its size");
    copyWide(dst, lit, literals);
    dst += literals;
    lit += literals;
    if (match > 0) {
      if (distance == 0 || distance > static_cast<std::size_t>(dst - base))
        corrupt("match reaches before the start of the output");
      copyMatch(dst, distance, match);
      dst += match;
    }
  }
  if (dst != dstEnd) corrupt("block decodes to another size than its header says");
  out.endBlock();
}

std::size_t decodeFseBlock(const std::uint8_t* in, std::size_t available, bool packedHeader, FseScratch& scratch,
                           Output& out) {
  FseHeader h;
  const std::size_t headerSize = packedHeader ? readV2Header(in, available, h) : readV1Header(in, available, h);
  checkHeader(h);
  const std::size_t payload = std::size_t{h.literalPayloadBytes} + h.lmdPayloadBytes;
  if (payload > available - headerSize) fail(Reason::truncated, "block payload is cut off");
  const std::uint8_t* literalPayload = in + headerSize;
  decodeLiterals(h, in, literalPayload, scratch);
  decodeMatches(h, in, literalPayload + payload, scratch, out);
  return headerSize + payload;
}

// The sum of the decoded sizes the block headers announce, walking the headers
// only; stops quietly where the stream stops making sense (decoding will then
// report why).
std::size_t announcedSize(const std::uint8_t* in, std::size_t size) {
  std::size_t total = 0, pos = 0;
  while (size - pos >= 12) {
    const std::uint8_t* block = in + pos;
    std::uint64_t length;
    switch (load32(block)) {
      case kRawMagic: length = 8 + std::uint64_t{load32(block + 4)}; break;
      case kLzvnMagic: length = 12 + std::uint64_t{load32(block + 8)}; break;
      case kV1Magic:
        if (size - pos < kV1HeaderSize) return total;
        length = kV1HeaderSize + std::uint64_t{load32(block + 20)} + load32(block + 24);
        break;
      case kV2Magic: {
        if (size - pos < kV2FixedSize) return total;
        const std::uint64_t v0 = load64(block + 8), v1 = load64(block + 16), v2 = load64(block + 24);
        if (field(v2, 0, 32) < kV2FixedSize) return total;
        length = std::uint64_t{field(v2, 0, 32)} + field(v0, 20, 20) + field(v1, 40, 20);
        break;
      }
      default: return total;
    }
    if (length > size - pos) return total;
    total += load32(block + 4);
    pos += static_cast<std::size_t>(length);
  }
  return total;
}

}  // namespace

std::string Lzfse::decode(std::string_view compressed, const DecodeOptions& options) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  const std::size_t size = compressed.size();
  Output out(options.maxOutputSize);
  out.reserve(announcedSize(in, size));
  std::unique_ptr<FseScratch> scratch;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t available = size - pos;
    if (available < 4) fail(Reason::truncated, "stream ends without an end-of-stream block");
    const std::uint8_t* block = in + pos;
    switch (load32(block)) {
      case kEndOfStreamMagic: return out.take();
      case kRawMagic: pos += decodeRawBlock(block, available, out); break;
      case kLzvnMagic: pos += decodeLzvnBlock(block, available, out); break;
      case kV1Magic:
      case kV2Magic:
        if (!scratch) scratch = std::make_unique<FseScratch>();
        pos += decodeFseBlock(block, available, load32(block) == kV2Magic, *scratch, out);
        break;
      default: fail(Reason::badBlockMagic, "unknown block magic");
    }
  }
}

}  // namespace platform
