/*
 * Holds the current AI model catalog together with its sync record, backed by two cache files, and
 * decides when to download a newer one. The first load reads the cache or falls back to the
 * bundled catalog, and later loads answer from memory. A sync takes a snapshot of that state, asks
 * the endpoint without holding the lock, then takes the lock again to update files and memory.
 * Catalog and record belong together, because a stored entity tag is only meaningful for the
 * catalog it came with. File, network and decoding failures turn into an empty result or the
 * unchanged snapshot.
 */
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <cstdlib>

namespace tarnkit {
namespace {

using Document = TarnAIModelCatalogDocument;
using Meta = TarnAIModelSyncMeta;

// A catalog the cache or a reply may stand for: it decodes and has models.
std::optional<Document> usableCatalog(std::string_view bytes) {
  try {
    auto document = Document::decode(bytes);
    // An empty model list counts as unusable, so a well-formed reply without models cannot replace
    // a catalog that has some.
    if (document.models.empty()) return std::nullopt;
    return document;
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;
  }
}

// A missing, oversized or undecodable record gives nothing. loadCurrentLocked then builds a fresh
// one, which costs at most an early check.
std::optional<Meta> readMeta(const std::filesystem::path& file) {
  auto bytes = platform::readBoundedFile(file, {.maxBytes = TarnAIModelRegistry::maximumSyncMetaBytes,
                                                .followLinks = true,
                                                .fallback = "The catalog is checked again"});
  if (!bytes) return std::nullopt;
  try {
    return Meta::fromJSON(platform::parseJson(*bytes));
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;
  }
}

// With no check time and no tag, the next syncIfNeeded finds the check due and sends an
// unconditional request.
Meta freshMeta(const Document& document, TarnAICatalogOrigin origin, std::string sourceUrl) {
  return Meta{.etag = std::nullopt,
              .lastSyncedAt = std::nullopt,
              .lastCheckedAt = std::nullopt,
              .sourceUrl = std::move(sourceUrl),
              .catalogVersion = document.catalogVersion,
              .origin = origin};
}

// Whether the endpoint should be asked again: the last check is unknown, at least
// max(ttl, 300) seconds old, or lies in the future (a clock set back, or a file
// from elsewhere), which must not hold the catalog back indefinitely.
bool isCheckDue(const Document& document, const Meta& meta, platform::Date now) {
  if (!meta.lastCheckedAt) return true;
  auto checked = platform::parseISO8601(*meta.lastCheckedAt);
  if (!checked) return true;
  const double elapsed = platform::secondsBetween(*checked, now);
  if (elapsed < 0) return true;
  const double interval =
      static_cast<double>(std::max(document.ttlSeconds, TarnAIModelRegistry::minimumCheckIntervalSeconds));
  // With a ttl of 21600, a check 18000 seconds ago is not due yet. With a ttl of 60 the floor of
  // 300 applies, and exactly 300 seconds is already due.
  return elapsed >= interval;
}

// A variable that is set but empty comes back as an empty text, not as nothing; resolvedCatalogURL
// skips it after trimming.
std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

// Reads no cache yet; that waits for the first loadCurrent. A null session is allowed, since
// client() then picks the shared one.
TarnAIModelRegistry::TarnAIModelRegistry(TarnAIModelRegistryOptions options)
    : cacheDirectory_(options.cacheDirectory.value_or(platform::paths::applicationSupport() / "Tarnhouse" / "AI")),
      remoteURLOverride_(std::move(options.remoteURLOverride)),
      session_(std::move(options.session)) {}

std::shared_ptr<TarnAIModelRegistry> TarnAIModelRegistry::shared() {
  static const auto registry = std::make_shared<TarnAIModelRegistry>();
  return registry;
}

std::string TarnAIModelRegistry::resolvedCatalogURL(std::optional<std::string_view> override) {
  std::optional<std::string> candidates[3];
  if (override) candidates[0] = std::string(*override);
  candidates[1] = environment(catalogURLEnvironmentVariable);
  candidates[2] = platform::UserDefaults::standard().string(std::string(catalogURLDefaultsKey));
  // Order is precedence. A blank override such as "  " does not switch the lookup off; it passes
  // on to the environment variable, then to the user default.
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    std::string trimmed = platform::text::trimmed(*candidate);
    if (!trimmed.empty()) return trimmed;
  }
  return std::string(defaultCatalogURL);
}

TarnAIModelCatalogDocument TarnAIModelRegistry::loadBundledFallback() {
  // The kit's resources travel with the program's resources folder.
  if (auto resource = platform::Bundle::main().resource("ai-models-default", "json")) {
    if (auto bytes = platform::readBoundedFile(
            *resource,
            {.maxBytes = maximumCatalogBytes, .followLinks = true, .fallback = "No bundled catalog is used"})) {
      try {
        return Document::decode(*bytes);  // returned as it is, even without models
      } catch (const platform::JsonDecodeError&) {
      }
    }
  }
  // Built by hand when no bundled file can be read or decoded. Its updatedAt is the moment of the
  // call, so two such documents can differ in that field.
  return Document{.schemaVersion = 1,
                  .catalogVersion = "fallback",
                  .updatedAt = platform::formatISO8601(platform::now()),
                  .ttlSeconds = 21600,
                  .source = std::string(defaultCatalogURL),
                  .providers = {},
                  .models = {}};
}

TarnAIModelRegistry::Current TarnAIModelRegistry::loadCurrent() {
  platform::MutexLock lock(mutex_);
  return loadCurrentLocked();
}

TarnAIModelRegistry::Current TarnAIModelRegistry::loadCurrentLocked() {
  // Both halves are set together below, so after the first load the files are not read again, even
  // if the bundled fallback was the result.
  if (inMemoryDocument_ && inMemoryMeta_) return {*inMemoryDocument_, *inMemoryMeta_};
  auto meta = readMeta(metaFileURL());
  std::optional<Document> document;
  if (auto bytes = platform::readBoundedFile(
          modelsFileURL(),
          {.maxBytes = maximumCatalogBytes, .followLinks = true, .fallback = "The bundled catalog is used"})) {
    document = usableCatalog(*bytes);
  }
  if (document) {
    if (!meta) {
      meta = freshMeta(*document, TarnAICatalogOrigin::localCache, resolvedCatalogURL(remoteURLOverride_));
    } else if (meta->catalogVersion != document->catalogVersion) {
      // The record describes another catalog than the one on disk (a catalog
      // write that failed, a file replaced by hand): its tag would let the
      // endpoint answer 304 and keep the wrong catalog for good.
      meta->etag.reset();
    }
  } else {
    document = loadBundledFallback();
    // Replaces any record read from disk: its check time could delay the download, and its tag
    // could bring a 304 for a catalog that is no longer there.
    meta = freshMeta(*document, TarnAICatalogOrigin::bundled, resolvedCatalogURL(remoteURLOverride_));
  }
  inMemoryDocument_ = std::move(document);
  inMemoryMeta_ = std::move(meta);
  return {*inMemoryDocument_, *inMemoryMeta_};
}

TarnAIModelRegistry::SyncResult TarnAIModelRegistry::syncIfNeeded(bool force, std::stop_token stop) {
  const Current current = loadCurrent();
  const std::string url = resolvedCatalogURL(remoteURLOverride_);
  // The snapshot from the start of the call, returned when no check is due, the address is
  // invalid, or the request or its reply fails.
  const SyncResult unchanged{current.document, current.meta, false};
  if (!force && !isCheckDue(current.document, current.meta, platform::now())) return unchanged;
  if (!platform::isValidURL(url)) return unchanged;

  platform::HttpRequest request{
      .method = "GET",
      .url = url,
      .headers = {{"Accept", "application/json"}, {"User-Agent", std::string(userAgent)}},
      .body = {},
      .timeouts = {.connect = catalogTimeout, .idle = catalogTimeout, .total = catalogTimeout}};
  // A forced sync leaves the tag out, so the endpoint has no tag to answer 304 to.
  if (!force && current.meta.etag && !current.meta.etag->empty()) {
    request.headers.push_back({"If-None-Match", *current.meta.etag});
  }
  // Taken before the request, so a slow reply does not move the recorded check later.
  const std::string checkedAt = platform::formatISO8601(platform::now());
  auto reply = fetch(request, maximumCatalogBytes, std::move(stop));
  // The check time stays as it was after a failure, so the next unforced call asks again without
  // waiting out the interval.
  if (!reply) return unchanged;

  // Must come before the success test, since 304 is not a 2xx status and would be dropped there.
  // The tag and lastSyncedAt stay, as no new catalog arrived.
  if (reply->statusCode == 304) {
    Meta meta = current.meta;
    meta.lastCheckedAt = checkedAt;
    meta.sourceUrl = url;
    platform::MutexLock lock(mutex_);
    if (!cacheBehindMemory_) persistMeta(meta);
    inMemoryMeta_ = meta;
    return {current.document, meta, false};
  }
  if (!reply->isSuccess()) return unchanged;
  auto document = usableCatalog(reply->body);
  if (!document) return unchanged;

  auto etag = reply->header("ETag");  // an empty tag is kept as sent
  if (!etag) etag = current.meta.etag;
  Meta meta{.etag = std::move(etag),
            .lastSyncedAt = checkedAt,
            .lastCheckedAt = checkedAt,
            .sourceUrl = url,
            .catalogVersion = document->catalogVersion,
            .origin = TarnAICatalogOrigin::remote};

  platform::MutexLock lock(mutex_);
  // The record goes to disk only over the catalog it describes.
  cacheBehindMemory_ = !persistAtomic(reply->body, modelsFileURL());
  // If this write fails, the older record stays beside the new catalog. On the next start
  // loadCurrentLocked notices differing versions and drops the tag.
  if (!cacheBehindMemory_) persistMeta(meta);
  // Copied here because the return below moves the document out; swapping the two would store an
  // emptied catalog.
  inMemoryDocument_ = *document;
  inMemoryMeta_ = meta;
  return {std::move(*document), std::move(meta), true};
}

bool TarnAIModelRegistry::persistAtomic(std::string_view bytes, const std::filesystem::path& target) const {
  try {
    platform::writeFileAtomically(target, bytes, {.createFolders = true, .privateFile = false});
    return true;
  } catch (const std::exception&) {
    return false;  // the caller goes on with the memory copy
  }
}

// Building the JSON text has its own try, so a record that cannot be serialized gives false just
// as a failed write does.
bool TarnAIModelRegistry::persistMeta(const TarnAIModelSyncMeta& meta) const {
  std::string bytes;
  try {
    bytes = platform::writeJson(meta.toJSON(), platform::JsonStyle::pretty);
  } catch (const std::exception&) {
    return false;
  }
  return persistAtomic(bytes, metaFileURL());
}

const platform::HttpClient& TarnAIModelRegistry::client() const {
  return session_ ? *session_ : platform::HttpClient::shared();
}

std::optional<platform::HttpResponse> TarnAIModelRegistry::fetch(const platform::HttpRequest& request,
                                                                 std::size_t limit, std::stop_token stop) const {
  // Works on a copy, as the body limit must be set on the request and the caller's one is const.
  platform::HttpRequest limited = request;
  limited.maxBodyBytes = limit;
  platform::HttpResponse response;
  try {
    response = client().send(limited, std::move(stop));
  } catch (const std::exception&) {
    return std::nullopt;  // transport failures, time-outs and stops alike
  }
  // A cut body is refused whole rather than parsed in part. The status code is left to the caller,
  // which needs to see 304.
  if (response.bodyTruncated) return std::nullopt;
  return response;
}

}  // namespace tarnkit
