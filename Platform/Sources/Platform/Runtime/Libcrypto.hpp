// OpenSSL's libcrypto, opened on first use: only checksums and the sign-in's
// code challenge need it, and loading it cost every start of the command a few
// milliseconds. Callers include <openssl/evp.h> for its types and constants and
// reach its functions through libcrypto(), whose members are named after them.
#pragma once

#include <openssl/evp.h>

namespace platform {

struct Libcrypto {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex = nullptr;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate = nullptr;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex = nullptr;
  decltype(&::EVP_Digest) EVP_Digest = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
};

// The functions, loaded at the first call; throws SharedLibraryError when
// libcrypto cannot be opened or lacks one of them.
const Libcrypto& libcrypto();

}  // namespace platform
