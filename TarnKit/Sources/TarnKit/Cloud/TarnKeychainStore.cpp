#include "TarnKit/Cloud/TarnKeychainStore.hpp"

#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnKeychainError.hpp"

#include <libsecret/secret.h>

namespace tarnkit {
namespace {

// An item is addressed by exactly two attributes, service and account, like a
// generic password. No schema name is added to them: the Secret Service replaces
// an item only when the attribute sets are equal, so an extra name attribute
// would let an item stored by another tool under the same pair live on beside
// ours.
class Attributes {
 public:
  Attributes(const std::string& service, const std::string& account)
      : table_(platform::glib().g_hash_table_new(platform::glib().g_str_hash, platform::glib().g_str_equal)) {
    platform::glib().g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    platform::glib().g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { platform::glib().g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// libsecret is opened when the keyring is first used, not at program start.
struct SecretApi {
  platform::SharedLibrary library{"libsecret-1.so.0"};
  decltype(&::secret_value_new) value_new;
  decltype(&::secret_value_get) value_get;
  decltype(&::secret_value_unref) value_unref;
  decltype(&::secret_password_storev_binary_sync) storev;
  decltype(&::secret_password_lookupv_binary_sync) lookupv;
  decltype(&::secret_password_clearv_sync) clearv;

  SecretApi() {
    library.bind(value_new, "secret_value_new");
    library.bind(value_get, "secret_value_get");
    library.bind(value_unref, "secret_value_unref");
    library.bind(storev, "secret_password_storev_binary_sync");
    library.bind(lookupv, "secret_password_lookupv_binary_sync");
    library.bind(clearv, "secret_password_clearv_sync");
  }
};

// Nothing when libsecret cannot be loaded: then there is no keyring to use.
const SecretApi* secretApi() {
  static const SecretApi* api = []() -> const SecretApi* {
    try {
      return new SecretApi();  // kept for the life of the process
    } catch (const platform::SharedLibraryError&) {
      return nullptr;
    }
  }();
  return api;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) platform::glib().g_error_free(error);
  }
};

}  // namespace

void TarnKeychainStore::save(const std::string& secret, const std::string& service, const std::string& account) {
  // The Secret Service stores the item with replace set: an existing item of the
  // same service and account is overwritten by the service in one step, so the
  // old secret is never deleted ahead of a store that might fail.
  const SecretApi* api = secretApi();
  if (api == nullptr) throw TarnKeychainError(-1, "the Secret Service library is not available");
  SecretValue* value = api->value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  const std::string label = service + " (" + account + ")";
  ErrorHolder holder;
  Attributes attributes(service, account);
  gboolean stored =
      api->storev(nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &holder.error);
  api->value_unref(value);
  if (stored) return;
  if (holder.error) throw TarnKeychainError(holder.error->code, holder.error->message);
  throw TarnKeychainError(-1, "the Secret Service refused the item");
}

std::optional<std::string> TarnKeychainStore::load(const std::string& service, const std::string& account) {
  const SecretApi* api = secretApi();
  if (api == nullptr) return std::nullopt;
  ErrorHolder holder;
  Attributes attributes(service, account);
  SecretValue* value = api->lookupv(nullptr, attributes.get(), nullptr, &holder.error);
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = api->value_get(value, &length);
  std::string secret(bytes, length);
  api->value_unref(value);
  if (!platform::text::isValidUTF8(secret)) return std::nullopt;
  return secret;
}

void TarnKeychainStore::remove(const std::string& service, const std::string& account) {
  const SecretApi* api = secretApi();
  if (api == nullptr) return;
  ErrorHolder holder;
  Attributes attributes(service, account);
  api->clearv(nullptr, attributes.get(), nullptr, &holder.error);
}

}  // namespace tarnkit
