/*
 * Converts the catalog's synchronisation record to and from JSON, with both directions using the
 * same six key names.
 */
#include "TarnKit/Cloud/TarnAIModelSyncMeta.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

TarnAIModelSyncMeta TarnAIModelSyncMeta::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // The initialisers run in the order written, so of several bad keys the earliest in this list is
  // the one that rejects the record.
  return TarnAIModelSyncMeta{
      .etag = r.optional<std::string>("etag"),
      .lastSyncedAt = r.optional<std::string>("lastSyncedAt"),
      .lastCheckedAt = r.optional<std::string>("lastCheckedAt"),
      .sourceUrl = r.required<std::string>("sourceUrl"),
      .catalogVersion = r.optional<std::string>("catalogVersion"),
      .origin = r.required<TarnAICatalogOrigin>("origin"),
  };
}

platform::Json TarnAIModelSyncMeta::toJSON() const {
  // Both keys that fromJSON requires are written even when sourceUrl is empty, because a record
  // lacking either could not be read back.
  platform::Json out{{"sourceUrl", sourceUrl}, {"origin", platform::encodeJson(origin)}};
  platform::putOptional(out, "etag", etag);
  platform::putOptional(out, "lastSyncedAt", lastSyncedAt);
  platform::putOptional(out, "lastCheckedAt", lastCheckedAt);
  platform::putOptional(out, "catalogVersion", catalogVersion);
  return out;
}

}  // namespace tarnkit
