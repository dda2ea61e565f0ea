/*
 * Picks the account files once, at construction, and keeps the tokens there as JSON maps with one
 * entry per gateway address. The gateway address is worked out anew on each call, so a changed
 * setting makes the same manager look under another entry. Reading takes the first file with a
 * usable token, while saving and clearing go through every file. Each token operation holds the
 * lock from its first read to its last write; the lock covers this manager only, not other
 * processes that use the same files. The static helpers build gateway, portal and header texts and
 * touch no account file.
 */
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tarnkit {
namespace {

constexpr const char* accountFileName = "account.json";

bool isBlank(std::string_view text) { return platform::text::trimmed(text).empty(); }

// A variable that is set but empty comes back as an empty text, not as nothing; the constructor
// depends on that difference.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Creates `folder` and any missing parents. Only a folder created here is made
// private (0700): a folder that already exists, perhaps one the user named for
// the account, keeps the permissions its owner gave it.
bool ensureAccountFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  // Climbs from the folder to its nearest existing ancestor. If /a exists and /a/b/c is wanted,
  // the list becomes /a/b/c, /a/b.
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      // Something other than a folder stands in the path, so nothing can be created below it.
      if (!S_ISDIR(st.st_mode)) return false;
      break;
    }
    missing.push_back(at);
    // The root is its own parent; without this test the climb would not end there.
    if (at == at.parent_path()) break;
  }
  // Runs backwards so that parents are made first: /a/b with 0755, then /a/b/c, the account folder
  // itself, with 0700.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const bool accountFolder = (*it == folder);
    if (::mkdir(it->c_str(), accountFolder ? 0700 : 0755) != 0) {
      if (errno == EEXIST) continue;  // made by someone else meanwhile: not ours to change
      return false;
    }
    if (accountFolder) ::chmod(it->c_str(), 0700);  // the umask may have taken owner bits
  }
  return true;
}

}  // namespace

TarnCreditsAccountManager::TarnCreditsAccountManager(TarnCreditsAccountManagerOptions options)
    : gatewayURLOverride_(std::move(options.gatewayURLOverride)),
      session_(std::move(options.session)),
      requestTimeout_(options.requestTimeout) {
  // The shared client is not owned here, so the pointer gets a deleter that does nothing.
  if (!session_)
    session_ = std::shared_ptr<const platform::HttpClient>(&platform::HttpClient::shared(),
                                                           [](const platform::HttpClient*) {});
  // An explicit directory leaves the environment and the default folders out entirely.
  if (options.accountDirectory) {
    primaryAccountFile_ = *options.accountDirectory / accountFileName;
    if (options.legacyVovDirectory) legacyVovAccountFile_ = *options.legacyVovDirectory / accountFileName;
    return;
  }
  // The first variable decides once it is set at all, even when blank.
  if (auto folder = environment("TARNHOUSE_ACCOUNT_DIR")) {
    // A blank value falls through to the default folders below without asking the older variable.
    // A folder taken from the environment has no older file beside it.
    if (!isBlank(*folder)) {
      primaryAccountFile_ = std::filesystem::path(*folder) / accountFileName;
      return;
    }
  } else if (auto older = environment("ZIVUVEDEZIV_ACCOUNT_DIR"); older && !isBlank(*older)) {
    primaryAccountFile_ = std::filesystem::path(*older) / accountFileName;
    return;
  }
  const auto support = platform::paths::applicationSupport();
  primaryAccountFile_ = support / "Tarnhouse" / accountFileName;
  legacyVovAccountFile_ = support / "com.tarnholdVOV.tarnholdVOV" / accountFileName;
}

std::shared_ptr<TarnCreditsAccountManager> TarnCreditsAccountManager::shared() {
  static const auto manager = std::make_shared<TarnCreditsAccountManager>();
  return manager;
}

std::string TarnCreditsAccountManager::resolvedGatewayURL(std::optional<std::string_view> override) {
  std::optional<std::string> candidates[3];
  if (override) candidates[0] = std::string(*override);
  candidates[1] = environment("TARNHOUSE_API_URL");
  candidates[2] = platform::UserDefaults::standard().string(std::string(gatewayURLDefaultsKey));
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    std::string trimmed = platform::text::trimmed(*candidate);
    if (trimmed.empty()) continue;
    return std::string(platform::strippedSlashes(trimmed));
  }
  return std::string(defaultGatewayURL);
}

std::string TarnCreditsAccountManager::currentAppHeader() {
  return TarnFeedbackService::resolvedCurrentAppName() + "/" + TarnAppVersion::current().shortVersion + " macOS";
}

bool TarnCreditsAccountManager::isWebPageAddress(std::string_view address) {
  auto scheme = platform::Workspace::urlScheme(address);
  if (!scheme) return false;
  // Schemes are case-insensitive, so "HTTPS" has to pass as well.
  const std::string lower = platform::text::lowercased(*scheme);
  return (lower == "http" || lower == "https") && platform::urlHost(address).has_value();
}

std::string TarnCreditsAccountManager::portalHost() {
  return platform::urlHost(defaultPortalURL).value_or(std::string(platform::strippedSlashes(defaultPortalURL)));
}

std::optional<std::string> TarnCreditsAccountManager::topUpURL(std::string_view portalBase, TarnLanguage language) {
  // Slashes are stripped from the base so that the join has exactly one. Turkish has its own page
  // path; every other language gets the English page.
  std::string address =
      std::string(platform::strippedSlashes(portalBase)) + (language == TarnLanguage::tr ? "/kredi" : "/en/credits");
  if (!platform::isValidURL(address)) return std::nullopt;
  return address;
}

std::optional<std::string> TarnCreditsAccountManager::budgetsURL(std::string_view portalBase, TarnLanguage language) {
  std::string address =
      std::string(platform::strippedSlashes(portalBase)) + (language == TarnLanguage::tr ? "/kullanim" : "/en/usage");
  if (!platform::isValidURL(address)) return std::nullopt;
  return address;
}

// The address is part of the key, so a token saved for one gateway is not found under another.
// Changing this text would leave the tokens already on disk unfound.
std::string TarnCreditsAccountManager::gatewayKey() const {
  return "account-token " + resolvedGatewayURL(gatewayURLOverride_);
}

std::vector<std::filesystem::path> TarnCreditsAccountManager::accountFiles() const {
  std::vector<std::filesystem::path> files = {primaryAccountFile_};
  if (legacyVovAccountFile_) files.push_back(*legacyVovAccountFile_);
  return files;
}

std::optional<std::string> TarnCreditsAccountManager::savedToken() const {
  platform::MutexLock lock(serial_);
  const std::string key = gatewayKey();
  for (const auto& file : accountFiles()) {
    auto map = readMap(file);
    if (!map) continue;
    auto it = map->find(key);
    if (it == map->end()) continue;
    std::string token = platform::text::trimmed(it->second);
    // A blank entry counts as none, and the search goes on to the older file.
    if (!token.empty()) return token;
  }
  return std::nullopt;
}

void TarnCreditsAccountManager::saveToken(std::string_view token) {
  std::string trimmed = platform::text::trimmed(token);
  if (trimmed.empty()) return;
  // Taken before the first read: two saves at once could otherwise both start from the same map,
  // and the later write would drop the other's entry.
  platform::MutexLock lock(serial_);
  const std::string key = gatewayKey();
  for (const auto& file : accountFiles()) {
    // The existing map is read first so that other gateways' entries survive; a file that gives no
    // map starts from an empty one.
    TokenMap map = readMap(file).value_or(TokenMap{});
    map[key] = trimmed;
    persistPrivateMap(map, file);
  }
}

void TarnCreditsAccountManager::clearLocalToken() {
  platform::MutexLock lock(serial_);
  const std::string key = gatewayKey();
  for (const auto& file : accountFiles()) {
    auto map = readMap(file);
    // A file without this gateway's entry is not rewritten, and a missing one is not created.
    if (!map || map->erase(key) == 0) continue;
    persistPrivateMap(*map, file);
  }
}

std::optional<TarnCreditsAccountManager::TokenMap> TarnCreditsAccountManager::readMap(
    const std::filesystem::path& file) {
  // Links are followed, so the account file may itself be a link. A file over the size limit reads
  // as no token.
  auto bytes = platform::readBoundedFile(
      file, {.maxBytes = maximumAccountFileBytes, .followLinks = true, .fallback = "Read as no token"});
  if (!bytes) return std::nullopt;
  try {
    return platform::decodeJson<TokenMap>(platform::parseJson(*bytes));
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;  // not a JSON object of texts
  }
}

void TarnCreditsAccountManager::persistPrivateMap(const TokenMap& map, const std::filesystem::path& file) {
  // The folder has to be made here, with the permissions chosen above, because the write below is
  // told not to create any.
  if (!ensureAccountFolder(file.parent_path())) return;
  try {
    // A private temporary file (0600 from its creation) renamed over the old one,
    // so the token is never readable by others, not even for a moment.
    platform::writeFileAtomically(file, platform::writeJson(platform::encodeJson(map), platform::JsonStyle::pretty),
                                  {.createFolders = false, .privateFile = true});
  } catch (const std::exception&) {
    // The old file stays as it was; the next savedToken() shows what is on disk.
  }
}

}  // namespace tarnkit
