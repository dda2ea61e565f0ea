/*
 * Converts one budget warning to and from JSON, builds an identifier from its contents and tests
 * its severity.
 */
#include "TarnKit/Cloud/TarnBudgetWarning.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace tarnkit {

// Warnings with the same four texts share an id, and an absent app counts as an empty one: kind
// "k", severity "high" and message "m" give "k|high||m".
std::string TarnBudgetWarning::id() const { return kind + "|" + severity + "|" + app.value_or("") + "|" + message; }

// Letter case is ignored here but kept in id(), so "Critical" and "critical" are both critical yet
// give different ids.
bool TarnBudgetWarning::isCritical() const { return platform::text::lowercased(severity) == "critical"; }

TarnBudgetWarning TarnBudgetWarning::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return TarnBudgetWarning{
      .kind = r.required<std::string>("kind"),
      .severity = r.required<std::string>("severity"),
      .app = r.optional<std::string>("app"),
      .message = r.required<std::string>("message"),
  };
}

platform::Json TarnBudgetWarning::toJSON() const {
  platform::Json json = platform::Json::object();
  json["kind"] = kind;
  json["severity"] = severity;
  platform::putOptional(json, "app", app);
  json["message"] = message;
  return json;
}

}  // namespace tarnkit
