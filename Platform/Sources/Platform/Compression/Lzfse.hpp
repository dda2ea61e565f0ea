// Decoder for LZFSE streams, the compression of the kit's "json.lzfse" language
// packs. A stream is a sequence of blocks, each opened by a four-byte magic:
// "bvx-" stored bytes, "bvxn" LZVN, "bvx1" and "bvx2" LZ matches with
// finite-state-entropy coded literals and match fields, and "bvx$" as the end.
//
// The input is untrusted: every read and copy is bounds-checked, the output is
// capped, and a damaged or truncated stream raises LzfseError, never anything
// worse. Callers: the localization store, and anything else that reads packs.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class LzfseError : public std::runtime_error {
 public:
  enum class Reason {
    truncated,      // the input ends before the end-of-stream block
    badBlockMagic,  // a block starts with none of the known magics
    corrupt,        // a block's header or payload is inconsistent
    outputLimit,    // the decoded size would pass DecodeOptions::maxOutputSize
  };

  LzfseError(Reason reason, const std::string& message);
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

class Lzfse {
 public:
  struct DecodeOptions {
    // Protects against streams that claim (or expand to) absurd sizes.
    std::size_t maxOutputSize = std::size_t{256} << 20;
  };

  // Decodes one whole stream; bytes after the end-of-stream block are ignored.
  // Throws LzfseError.
  static std::string decode(std::string_view compressed, const DecodeOptions& options);
  static std::string decode(std::string_view compressed) { return decode(compressed, DecodeOptions{}); }
};

}  // namespace platform
