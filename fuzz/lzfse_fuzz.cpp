// libFuzzer entry for the LZFSE decoder. Any input must either decode or raise
// LzfseError; a crash, a sanitizer report, another exception or a hang is a
// fault. Run from a build configured with clang and ZIVUZOVE_BUILD_FUZZ=ON:
//   lzfse_fuzz -dict=fuzz/lzfse.dict -max_total_time=300 corpus/ fuzz/corpus-seeds/ Platform/Tests/Fixtures/lzfse/
#include "Platform/Compression/Lzfse.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A small cap keeps each run fast; the limit check itself is part of the test.
  const platform::Lzfse::DecodeOptions options{.maxOutputSize = std::size_t{8} << 20};
  std::string first;
  try {
    first = platform::Lzfse::decode(input, options);
  } catch (const platform::LzfseError&) {
    return 0;
  }
  // Decoding reads nothing but its input: a second run must agree byte for byte.
  if (platform::Lzfse::decode(input, options) != first) std::abort();
  return 0;
}
