#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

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
  // Peers expect the keys in field order, which the sorted document cannot keep,
  // so the object is put together member by member with the shared writer.
  std::string out = "{";
  auto member = [&](const char* key, const Json& value) {
    if (out.size() > 1) out += ',';
    out += platform::writeJson(Json(key));
    out += ':';
    out += platform::writeJson(value);
  };
  member("id", platform::encodeJson(id));
  member("timestamp", platform::encodeJson(timestamp));
  member("sourceApp", platform::encodeJson(sourceApp));
  member("targetApp", platform::encodeJson(targetApp));
  member("kind", platform::encodeJson(kind));
  if (targetPID) member("targetPID", *targetPID);
  if (targetName) member("targetName", *targetName);
  if (payload) member("payload", *payload);
  out += '}';
  return out;
}

std::optional<TarnSuiteCommandEnvelope> TarnSuiteCommandEnvelope::decode(std::string_view bytes) {
  try {
    return fromJSON(platform::parseJson(bytes));
  } catch (const std::exception&) {  // any malformed file is simply no command
    return std::nullopt;
  }
}

}  // namespace tarnkit
