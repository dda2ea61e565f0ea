#include "Platform/Runtime/Libcrypto.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"

namespace platform {
namespace {

struct LoadedLibcrypto {
  SharedLibrary library{"libcrypto.so.3"};
  Libcrypto functions;

  LoadedLibcrypto() {
    Libcrypto& f = functions;
    library.bind(f.EVP_MD_CTX_new, "EVP_MD_CTX_new");
    library.bind(f.EVP_MD_CTX_free, "EVP_MD_CTX_free");
    library.bind(f.EVP_DigestInit_ex, "EVP_DigestInit_ex");
    library.bind(f.EVP_DigestUpdate, "EVP_DigestUpdate");
    library.bind(f.EVP_DigestFinal_ex, "EVP_DigestFinal_ex");
    library.bind(f.EVP_Digest, "EVP_Digest");
    library.bind(f.EVP_sha256, "EVP_sha256");
  }
};

}  // namespace

const Libcrypto& libcrypto() {
  // Kept for the life of the process, as OpenSSL keeps its own state until exit.
  static const LoadedLibcrypto* const loaded = new LoadedLibcrypto();
  return loaded->functions;
}

}  // namespace platform
