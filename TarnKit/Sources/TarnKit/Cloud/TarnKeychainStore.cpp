#include "TarnKit/Cloud/TarnKeychainStore.hpp"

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
      : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

}  // namespace

void TarnKeychainStore::save(const std::string& secret, const std::string& service, const std::string& account) {
  // The Secret Service stores the item with replace set: an existing item of the
  // same service and account is overwritten by the service in one step, so the
  // old secret is never deleted ahead of a store that might fail.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  const std::string label = service + " (" + account + ")";
  ErrorHolder holder;
  Attributes attributes(service, account);
  gboolean stored = secret_password_storev_binary_sync(nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                       label.c_str(), value, nullptr, &holder.error);
  secret_value_unref(value);
  if (stored) return;
  if (holder.error) throw TarnKeychainError(holder.error->code, holder.error->message);
  throw TarnKeychainError(-1, "the Secret Service refused the item");
}

std::optional<std::string> TarnKeychainStore::load(const std::string& service, const std::string& account) {
  ErrorHolder holder;
  Attributes attributes(service, account);
  SecretValue* value = secret_password_lookupv_binary_sync(nullptr, attributes.get(), nullptr, &holder.error);
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  if (!platform::text::isValidUTF8(secret)) return std::nullopt;
  return secret;
}

void TarnKeychainStore::remove(const std::string& service, const std::string& account) {
  ErrorHolder holder;
  Attributes attributes(service, account);
  secret_password_clearv_sync(nullptr, attributes.get(), nullptr, &holder.error);
}

}  // namespace tarnkit
