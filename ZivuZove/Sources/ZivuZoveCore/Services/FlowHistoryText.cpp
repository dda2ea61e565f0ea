/*
 * Checks that a stored history has exactly the form the writer gives it, and returns a view of the
 * records to keep. One scanner moves forward through the text while tables of keys say what must
 * come next; objects, arrays and values call each other for nested parts. The first mismatch ends
 * the scan with none. The view points into the caller's text, so that text must outlive it.
 */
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
enum class FieldKind { text, output, uuid, date, status, boolean, integer, evaluation, checks, steps };

// One key of a record type and the check its value must pass. An entry that is not required may be
// absent from the text.
struct Field {
  std::string_view key;
  FieldKind kind;
  bool required = true;
};

// The members of each record type in the order the writer puts them (sorted
// keys). Keys not listed here would be dropped by a rewrite, so they are refused.
constexpr Field kRecord[] = {
    {"conditionEvaluation", FieldKind::evaluation},
    {"durationMs", FieldKind::integer},
    {"finishedAt", FieldKind::date},
    {"id", FieldKind::uuid},
    {"isDryRun", FieldKind::boolean},
    {"startedAt", FieldKind::date},
    {"status", FieldKind::status},
    {"stepResults", FieldKind::steps},
    {"targetFilePath", FieldKind::text, false},
    {"triggerSource", FieldKind::text},
    {"workflowID", FieldKind::uuid},
    {"workflowName", FieldKind::text},
};

constexpr Field kEvaluation[] = {
    {"checks", FieldKind::checks},
    {"matched", FieldKind::boolean},
};

constexpr Field kCheck[] = {
    {"conditionID", FieldKind::uuid}, {"detail", FieldKind::text},  {"id", FieldKind::uuid},
    {"matched", FieldKind::boolean},  {"summary", FieldKind::text},
};

constexpr Field kStep[] = {
    {"actionSymbol", FieldKind::text}, {"durationMs", FieldKind::integer}, {"errorMessage", FieldKind::output, false},
    {"id", FieldKind::uuid},           {"isDryRun", FieldKind::boolean},   {"notice", FieldKind::output, false},
    {"output", FieldKind::output},     {"skipped", FieldKind::boolean},    {"stepID", FieldKind::uuid},
    {"stepName", FieldKind::text},     {"succeeded", FieldKind::boolean},
};

// Declared ahead because objects and arrays nest: a record holds an array of steps, and each step
// is an object again.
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

bool scanValue(JsonPrettyScanner& in, FieldKind kind, int depth) {
  switch (kind) {
    case FieldKind::text: return scanText(in, Limits::maxTextBytes);
    case FieldKind::output: return scanText(in, Limits::maxOutputBytes);
    case FieldKind::uuid: {
      const auto s = in.string();
      return s && platform::UUID::isWritten(s->raw);  // upper case, as written
    }
    case FieldKind::date: {
      const auto s = in.string();
      if (!s) return false;
      const auto date = platform::parseISO8601(s->raw);
      // Parsing alone would accept other spellings of the same time; formatting it again must give
      // the very same text.
      return date && platform::formatISO8601(*date) == s->raw;
    }
    case FieldKind::status: {
      const auto s = in.string();
      return s && platform::fromRawValue<FlowRunStatus>(s->raw).has_value();
    }
    case FieldKind::boolean: return in.boolean().has_value();
    case FieldKind::integer: return in.integer().has_value();
    case FieldKind::evaluation: return scanObject(in, kEvaluation, depth);
    case FieldKind::checks: return scanArray(in, kCheck, depth, Limits::maxConditionChecks);
    case FieldKind::steps: return scanArray(in, kStep, depth, Limits::maxStepResults);
  }
  return false;
}

bool scanObject(JsonPrettyScanner& in, std::span<const Field> fields, int depth) {
  if (!in.literal("{")) return false;
  bool first = true;
  for (const Field& field : fields) {
    // An optional key that is absent is passed over, and the next key is tried at the same place,
    // so memberKey must not move the scanner when it fails. A key that is unlisted or out of order
    // matches no entry and fails at the next required key or at the closing brace.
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
  // An empty history is a valid one with nothing to keep, which differs from none: the caller then
  // writes the new record alone.
  if (in.literal("[]")) return in.atEnd() ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
  if (!in.literal("[")) return std::nullopt;
  std::size_t start = 0;
  std::size_t keptEnd = 0;
  std::size_t count = 0;
  do {
    if (!in.newline(1)) return std::nullopt;
    if (count == 0) start = in.position();
    const std::size_t recordStart = in.position();
    // Records beyond the first `keep` are checked as well, so damage near the end of the file
    // still sends the caller to the full decode.
    if (!scanObject(in, kRecord, 1)) return std::nullopt;
    if (in.position() - recordStart > Limits::maxRecordBytes) return std::nullopt;
    // Moves on only while records are kept: with `keep` 2 and three records it stops at the second
    // one's "}", before the comma that follows.
    if (++count <= keep) keptEnd = in.position();
  } while (in.literal(","));
  if (!in.newline(0) || !in.literal("]") || !in.atEnd()) return std::nullopt;
  // With nothing kept, keptEnd is still 0 and the subtraction below would wrap around, returning
  // everything from the first record on.
  if (keep == 0) return std::string_view();
  return history.substr(start, keptEnd - start);
}

}  // namespace zivuzove
