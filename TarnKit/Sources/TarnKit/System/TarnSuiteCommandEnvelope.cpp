/*
 * Converts a command between its struct and its JSON forms. Sending uses encoded(), which writes
 * the keys in field order; receiving uses decode(), which parses the bytes, passes them to
 * fromJSON() and turns its exceptions into an empty result.
 */
#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

#include "TarnKit/System/TarnJsonObjectWriter.hpp"

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

// A new field has to be added here, in fromJSON() and in encoded(), as each lists the keys by
// itself.
Json TarnSuiteCommandEnvelope::toJSON() const {
  Json j = Json::object();
  j["id"] = platform::encodeJson(id);
  j["timestamp"] = platform::encodeJson(timestamp);
  j["sourceApp"] = platform::encodeJson(sourceApp);
  j["targetApp"] = platform::encodeJson(targetApp);
  j["kind"] = platform::encodeJson(kind);
  platform::putOptional(j, "targetPID", targetPID);
  platform::putOptional(j, "targetName", targetName);
  platform::putOptional(j, "payload", payload);
  return j;
}

TarnSuiteCommandEnvelope TarnSuiteCommandEnvelope::fromJSON(const Json& json) {
  JsonReader r(json);
  // Braced initialisers run in the order written, so when several keys are bad the first one in
  // field order decides the exception.
  return TarnSuiteCommandEnvelope{
      .id = r.required<platform::UUID>("id"),
      .timestamp = r.required<platform::Date>("timestamp"),
      .sourceApp = r.required<TarnSuiteApp>("sourceApp"),
      .targetApp = r.required<TarnSuiteApp>("targetApp"),
      .kind = r.required<TarnSuiteCommandKind>("kind"),
      .targetPID = r.optional<std::int32_t>("targetPID"),
      .targetName = r.optional<std::string>("targetName"),
      .payload = r.optional<std::string>("payload"),
  };
}

std::string TarnSuiteCommandEnvelope::encoded() const {
  // Peers expect the keys in field order, which the sorted document cannot keep.
  return TarnJsonObjectWriter()
      .add("id", id)
      .add("timestamp", timestamp)
      .add("sourceApp", sourceApp)
      .add("targetApp", targetApp)
      .add("kind", kind)
      .add("targetPID", targetPID)
      .add("targetName", targetName)
      .add("payload", payload)
      .finish();
}

std::optional<TarnSuiteCommandEnvelope> TarnSuiteCommandEnvelope::decode(std::string_view bytes) {
  try {
    // Broken JSON and well-formed JSON with wrong or missing fields both end in the handler below.
    return fromJSON(platform::parseJson(bytes));
  } catch (const std::exception&) {  // any malformed file is simply no command
    return std::nullopt;
  }
}

}  // namespace tarnkit
