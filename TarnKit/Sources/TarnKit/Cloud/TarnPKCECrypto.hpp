// The proof key for code exchange of the browser sign-in (RFC 7636, method
// S256): random base64url texts for the code verifier and the state, and the
// challenge derived from the verifier.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnkit {

class TarnPKCECrypto {
 public:
  // `byteCount` bytes from the system's secure random source, base64url without
  // "=" fill (32 bytes give 43 characters, 16 give 22).
  static std::string randomBase64URL(std::size_t byteCount);
  // Base64url without fill of the SHA-256 digest of the text's UTF-8 bytes.
  static std::string sha256Base64URL(std::string_view text);
  // Base64url without fill (RFC 4648 section 5) of any bytes.
  static std::string base64URL(std::string_view bytes);
};

}  // namespace tarnkit
