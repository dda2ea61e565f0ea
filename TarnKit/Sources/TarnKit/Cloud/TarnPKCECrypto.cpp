/*
 * Encodes bytes as URL-ready text. The two producers first fill a byte buffer, one with random
 * bytes, the other with a digest, and both hand it to base64URL for the encoding. Nothing is
 * stored between calls, so the caller must keep the verifier text: the challenge is the digest of
 * that text, not of the random bytes behind it.
 */
#include "TarnKit/Cloud/TarnPKCECrypto.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Runtime/Libcrypto.hpp"

#include <random>
#include <stdexcept>

namespace tarnkit {

std::string TarnPKCECrypto::base64URL(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Going through unsigned char matters where char is signed: a last byte of 0xFB would otherwise
  // widen to 0xFFFFFFFB and overwrite the two bytes before it.
  auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // One byte left gives two characters, two give three, with zeros for the missing bits: 0xFF
  // alone becomes "_w".
  if (bytes.size() - i == 1) {
    unsigned n = byte(i) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    unsigned n = (byte(i) << 16) | (byte(i + 1) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
  }
  return out;
}

std::string TarnPKCECrypto::randomBase64URL(std::size_t byteCount) {
  std::string bytes(byteCount, '\0');
  try {
    platform::secureRandomBytes(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    // The secure source failed: the system's general generator, a byte per draw.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<char>(device() & 0xFF);
  }
  return base64URL(bytes);
}

std::string TarnPKCECrypto::sha256Base64URL(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const platform::Libcrypto& crypto = platform::libcrypto();
  if (crypto.EVP_Digest(text.data(), text.size(), digest, &length, crypto.EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available.");
  }
  return base64URL(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace tarnkit
