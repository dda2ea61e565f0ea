/*
 * Converts one process status record between its fields and JSON text. decode() parses the bytes
 * and passes them to fromJSON(), whose exceptions become an empty optional; encoded() writes the
 * members through TarnJsonObjectWriter. Freshness depends on the time stamp and the sender alone,
 * not on the counts.
 */
#include "TarnKit/System/TarnKillLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

bool TarnKillLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnKillLiveStatus TarnKillLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  // Braced initialisers run in the order written, so when several keys are bad, the first one
  // listed here decides which error is thrown.
  return TarnKillLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .totalProcessCount = r.required<std::int64_t>("totalProcessCount"),
      .unresponsiveCount = r.required<std::int64_t>("unresponsiveCount"),
      .problematicCount = r.required<std::int64_t>("problematicCount"),
      .unresponsiveAppNames = r.required<std::vector<std::string>>("unresponsiveAppNames"),
      .memoryLeakCount = r.required<std::int64_t>("memoryLeakCount"),
      .autoFrozenPIDs = r.required<std::vector<std::int32_t>>("autoFrozenPIDs"),
      .activeFocusProfileName = r.optional<std::string>("activeFocusProfileName"),
      .reclaimedFocusBytes = r.required<std::int64_t>("reclaimedFocusBytes"),
      .listeningPortCount = r.required<std::int64_t>("listeningPortCount"),
  };
}

std::string TarnKillLiveStatus::encoded() const {
  // The order of this chain is the member order in the file. An absent activeFocusProfileName
  // leaves no member, but an empty list is still written, because fromJSON() requires its key.
  return TarnJsonObjectWriter()
      .add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("totalProcessCount", totalProcessCount)
      .add("unresponsiveCount", unresponsiveCount)
      .add("problematicCount", problematicCount)
      .add("unresponsiveAppNames", unresponsiveAppNames)
      .add("memoryLeakCount", memoryLeakCount)
      .add("autoFrozenPIDs", autoFrozenPIDs)
      .add("activeFocusProfileName", activeFocusProfileName)
      .add("reclaimedFocusBytes", reclaimedFocusBytes)
      .add("listeningPortCount", listeningPortCount)
      .finish();
}

std::optional<TarnKillLiveStatus> TarnKillLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnKillLiveStatus>(bytes);
}

}  // namespace tarnkit
