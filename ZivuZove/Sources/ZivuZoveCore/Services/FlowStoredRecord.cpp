#include "ZivuZoveCore/Services/FlowStoredRecord.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Json/JsonStringWriter.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

using Limits = FlowStoredRecordLimits;

// One text of the record, with what a cut must know: how long it was at first
// (an output's marker says so) and the marker a cut already appended.
struct Text {
  std::string* value;
  bool isOutput;  // an output or error message
  std::size_t originalBytes;
  std::size_t markerBytes = 0;
};

std::string markerFor(const Text& text) {
  if (!text.isOutput) return "\u2026";
  return "\n\u2026 [output cut: " + std::to_string(text.originalBytes) + " bytes in all]";
}

// Cuts the text so that it fits in `bytes` (written escaped when `escaped`, else
// raw), marker included, between characters.
void cut(Text& text, std::size_t bytes, bool escaped) {
  std::string_view body = *text.value;
  body.remove_suffix(text.markerBytes);
  const std::string marker = markerFor(text);
  const std::size_t markerSize = escaped ? platform::jsonEscapedSize(marker) : marker.size();
  if (markerSize > bytes) {
    text.value->clear();
    text.markerBytes = 0;
    return;
  }
  const std::size_t room = bytes - markerSize;
  const std::size_t length = escaped ? platform::jsonEscapedPrefixLength(body, room) : room;
  *text.value = std::string(platform::text::prefixFittingBytes(body, length)) + marker;
  text.markerBytes = marker.size();
}

// Every text of the record, made valid UTF-8 (as the history writes it anyway,
// so that sizes are those written).
std::vector<Text> textsOf(FlowRunRecord& record) {
  std::vector<Text> texts;
  auto add = [&](std::string& value, bool isOutput) {
    if (!platform::text::isValidUTF8(value)) value = platform::text::replacingInvalidUTF8(value);
    texts.push_back({.value = &value, .isOutput = isOutput, .originalBytes = value.size()});
  };
  add(record.workflowName, false);
  add(record.triggerSource, false);
  if (record.targetFilePath) add(*record.targetFilePath, false);
  for (auto& check : record.conditionEvaluation.checks) {
    add(check.summary, false);
    add(check.detail, false);
  }
  for (auto& step : record.stepResults) {
    add(step.stepName, false);
    add(step.actionSymbol, false);
    add(step.output, true);
    if (step.errorMessage) add(*step.errorMessage, true);
    if (step.notice) add(*step.notice, true);
  }
  return texts;
}

void dropExcessResults(FlowRunRecord& record) {
  auto& steps = record.stepResults;
  if (steps.size() > Limits::maxStepResults) {
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(Limits::maxStepResults - 1), steps.end() - 1);
  }
  auto& checks = record.conditionEvaluation.checks;
  if (checks.size() > Limits::maxConditionChecks) checks.resize(Limits::maxConditionChecks);
}

// The largest share every text may keep so that all of them together take at
// most `room` bytes (texts smaller than the share keep all of theirs).
std::size_t fairShare(std::vector<std::size_t> sizes, std::size_t room) {
  std::sort(sizes.begin(), sizes.end());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t share = room / (sizes.size() - i);
    if (sizes[i] > share) return share;
    room -= sizes[i];
  }
  return room;
}

}  // namespace

std::size_t storedRecordBytes(const FlowRunRecord& record) {
  return platform::writeJson(record.toJSON(), platform::JsonStyle::pretty, 1).size();
}

FlowRunRecord storedRecord(FlowRunRecord record) {
  dropExcessResults(record);
  std::vector<Text> texts = textsOf(record);
  for (Text& text : texts) {
    const std::size_t limit = text.isOutput ? Limits::maxOutputBytes : Limits::maxTextBytes;
    if (text.value->size() > limit) cut(text, limit, false);
  }

  const std::size_t written = storedRecordBytes(record);
  if (written <= Limits::maxRecordBytes) return record;
  // What the record takes besides its texts stays as it is; the texts share the
  // rest, the longest cut to the same share.
  std::vector<std::size_t> sizes;
  std::size_t textBytes = 0;
  for (const Text& text : texts) {
    sizes.push_back(platform::jsonEscapedSize(*text.value));
    textBytes += sizes.back();
  }
  const std::size_t structure = written - textBytes;
  const std::size_t room = Limits::maxRecordBytes > structure ? Limits::maxRecordBytes - structure : 0;
  const std::size_t share = fairShare(sizes, room);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (sizes[i] > share) cut(texts[i], share, true);
  }
  return record;
}

}  // namespace zivuzove
