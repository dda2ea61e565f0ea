// The state of the model catalog's synchronisation, kept beside the cache as
// "sync-meta.json": the entity tag of the last download, when a catalog was last
// stored and when the remote catalog was last asked, from where, and where the
// current catalog came from. Written and read only by the model registry.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <optional>
#include <string>

namespace tarnkit {

// Where the current catalog document came from.
enum class TarnAICatalogOrigin { remote, localCache, bundled };

struct TarnAIModelSyncMeta {
  std::optional<std::string> etag{};
  std::optional<std::string> lastSyncedAt{};   // ISO-8601, UTC, whole seconds, "Z"
  std::optional<std::string> lastCheckedAt{};  // the same form
  std::string sourceUrl;
  std::optional<std::string> catalogVersion{};
  TarnAICatalogOrigin origin = TarnAICatalogOrigin::bundled;

  // Strict: `sourceUrl` and `origin` required (the origin as one of its exact raw
  // texts); absent or null optional keys read as absent.
  static TarnAIModelSyncMeta fromJSON(const platform::Json& json);
  // Absent fields are left out, never written as null.
  platform::Json toJSON() const;

  friend bool operator==(const TarnAIModelSyncMeta&, const TarnAIModelSyncMeta&) = default;
};

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnAICatalogOrigin> {
  static constexpr std::pair<tarnkit::TarnAICatalogOrigin, std::string_view> table[] = {
      {tarnkit::TarnAICatalogOrigin::remote, "remote"},
      {tarnkit::TarnAICatalogOrigin::localCache, "localCache"},
      {tarnkit::TarnAICatalogOrigin::bundled, "bundled"},
  };
};
