#include "ZivuZoveCore/Services/FlowHistoryText.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonPrettyScanner.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Services/FlowStoredRecord.hpp"

#include <span>

namespace zivuzove {
namespace {

using platform::JsonPrettyScanner;

using Limits = FlowStoredRecordLimits;

// What a member holds, as far as writing it back unchanged is concerned.
enum class Kind { text, output, uuid, date, status, boolean, integer, evaluation, checks, steps };

struct Field {
  std::string_view key;
  Kind kind;
  bool required = true;
};

// The members of each record type in the order the writer puts them (sorted
// keys). Keys not listed here would be dropped by a rewrite, so they are refused.
constexpr Field kRecord[] = {
    {"conditionEvaluation", Kind::evaluation},
    {"durationMs", Kind::integer},
    {"finishedAt", Kind::date},
    {"id", Kind::uuid},
    {"isDryRun", Kind::boolean},
    {"startedAt", Kind::date},
    {"status", Kind::status},
    {"stepResults", Kind::steps},
    {"targetFilePath", Kind::text, false},
    {"triggerSource", Kind::text},
    {"workflowID", Kind::uuid},
    {"workflowName", Kind::text},
};

constexpr Field kEvaluation[] = {
    {"checks", Kind::checks},
    {"matched", Kind::boolean},
};

constexpr Field kCheck[] = {
    {"conditionID", Kind::uuid}, {"detail", Kind::text},  {"id", Kind::uuid},
    {"matched", Kind::boolean},  {"summary", Kind::text},
};

constexpr Field kStep[] = {
    {"actionSymbol", Kind::text}, {"durationMs", Kind::integer}, {"errorMessage", Kind::output, false},
    {"id", Kind::uuid},           {"isDryRun", Kind::boolean},   {"output", Kind::output},
    {"skipped", Kind::boolean},   {"stepID", Kind::uuid},        {"stepName", Kind::text},
    {"succeeded", Kind::boolean},
};

bool scanObject(JsonPrettyScanner& in, std::span<const Field> fields, int depth);

// An array of at most `maxCount` objects at `depth`: "[]", or one object per line.
bool scanArray(JsonPrettyScanner& in, std::span<const Field> fields, int depth, std::size_t maxCount) {
  if (in.literal("[]")) return true;
  if (!in.literal("[")) return false;
  std::size_t count = 0;
  do {
    if (++count > maxCount || !in.newline(depth + 1) || !scanObject(in, fields, depth + 1)) return false;
  } while (in.literal(","));
  return in.newline(depth) && in.literal("]");
}

// A longer text would be cut when written again.
bool scanText(JsonPrettyScanner& in, std::size_t maxBytes) {
  const auto s = in.string();
  return s && s->decodedBytes <= maxBytes;
}

bool scanValue(JsonPrettyScanner& in, Kind kind, int depth) {
  switch (kind) {
    case Kind::text: return scanText(in, Limits::maxTextBytes);
    case Kind::output: return scanText(in, Limits::maxOutputBytes);
    case Kind::uuid: {
      const auto s = in.string();
      return s && platform::UUID::isWritten(s->raw);  // upper case, as written
    }
    case Kind::date: {
      const auto s = in.string();
      if (!s) return false;
      const auto date = platform::parseISO8601(s->raw);
      return date && platform::formatISO8601(*date) == s->raw;
    }
    case Kind::status: {
      const auto s = in.string();
      return s && platform::fromRawValue<FlowRunStatus>(s->raw).has_value();
    }
    case Kind::boolean: return in.boolean().has_value();
    case Kind::integer: return in.integer().has_value();
    case Kind::evaluation: return scanObject(in, kEvaluation, depth);
    case Kind::checks: return scanArray(in, kCheck, depth, Limits::maxConditionChecks);
    case Kind::steps: return scanArray(in, kStep, depth, Limits::maxStepResults);
  }
  return false;
}

bool scanObject(JsonPrettyScanner& in, std::span<const Field> fields, int depth) {
  if (!in.literal("{")) return false;
  bool first = true;
  for (const Field& field : fields) {
    if (!in.memberKey(field.key, depth + 1, first)) {
      if (field.required) return false;
      continue;
    }
    if (!scanValue(in, field.kind, depth + 1)) return false;
    first = false;
  }
  return !first && in.newline(depth) && in.literal("}");
}

}  // namespace

std::optional<std::string_view> keptHistoryText(std::string_view history, std::size_t keep) {
  JsonPrettyScanner in(history);
  if (in.literal("[]")) return in.atEnd() ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
  if (!in.literal("[")) return std::nullopt;
  std::size_t start = 0;
  std::size_t keptEnd = 0;
  std::size_t count = 0;
  do {
    if (!in.newline(1)) return std::nullopt;
    if (count == 0) start = in.position();
    const std::size_t recordStart = in.position();
    if (!scanObject(in, kRecord, 1)) return std::nullopt;
    if (in.position() - recordStart > Limits::maxRecordBytes) return std::nullopt;
    if (++count <= keep) keptEnd = in.position();
  } while (in.literal(","));
  if (!in.newline(0) || !in.literal("]") || !in.atEnd()) return std::nullopt;
  if (keep == 0) return std::string_view();
  return history.substr(start, keptEnd - start);
}

}  // namespace zivuzove
