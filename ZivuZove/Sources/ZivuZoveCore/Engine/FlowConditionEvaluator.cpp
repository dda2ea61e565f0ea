/*
 * Reduces a tree of conditions to one verdict and a flat list of explained checks. evaluate walks
 * a group and recurses into its subgroups, evaluateSingle applies negation to what evaluateKind
 * returns, and evaluateKind picks the test in KindTest that fits the stored variant. Each test
 * yields a bool and an English detail, so an unreadable time window or a run without a file
 * becomes a failed check with a text, not an exception. The current time comes from the context,
 * so all checks of one evaluation see the same clock. The two parsers return nullopt for text they
 * cannot read.
 */
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Utilities/TarnByteFormatter.hpp"
#include "ZivuZoveCore/Engine/FlowRegexSearch.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>

#include <locale.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace zivuzove {
namespace {

using ConditionKind = FlowConditionKind;

std::string twoDecimals(double value) { return detail::fixedDecimals(value, 2); }

// An empty pattern matches anything. A pattern that does not compile never
// matches, and says nothing about it; a search that gave up does not match, and
// its detail says why.
std::pair<bool, std::string> regexOutcome(const std::string& pattern, const std::string& subject, bool caseSensitive,
                                          std::string detail) {
  if (pattern.empty()) return {true, std::move(detail)};
  // The last argument is the opposite of caseSensitive: true asks for a search that ignores case.
  const FlowRegexSearch search = FlowRegexSearch::run(pattern, subject, !caseSensitive);
  if (!search.abandoned.empty()) detail += " (not matched: " + search.abandoned + ")";
  return {search.found, std::move(detail)};
}

// The tag list as a list literal: each tag in double quotes with quote, backslash
// and control characters escaped.
std::string quotedList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative where char is signed.
    // Negative values would pass the c < 0x20 test below and be escaped instead of copied.
    for (unsigned char c : items[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%X}", c);
            out += escaped;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// A file modified 36 hours before now gives 129,600 s / 86,400 = 1.5 days. A modification date
// later than now counts as age 0, so clock differences never give a negative age.
double ageInDays(const FlowFileMetadata& file, platform::Date now) {
  double seconds = platform::secondsBetween(file.modifiedDate, now);
  return std::max(seconds, 0.0) / 86'400.0;
}

// Compares the wall-clock minute of `now` in the given zone with the window. Both ends must parse
// before the calendar is touched; otherwise the check fails and its detail quotes the window as
// written.
std::pair<bool, std::string> timeWindow(const ConditionKind::TimeWindow& window, platform::Date now,
                                        const icu::TimeZone& timeZone) {
  auto start = FlowConditionEvaluator::parseMinutesOfDay(window.startHHMM);
  auto end = FlowConditionEvaluator::parseMinutesOfDay(window.endHHMM);
  if (!start || !end) {
    return {false, "Invalid HH:mm window (" + window.startHHMM + "\u2013" + window.endHHMM + ")"};
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(timeZone, icu::Locale("en_US_POSIX"), status);
  // ICU's UDate is a double holding milliseconds since the Unix epoch, so platform::Date has to
  // count from that same epoch.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  calendar.setTime(static_cast<UDate>(ms), status);
  int hour = U_SUCCESS(status) ? calendar.get(UCAL_HOUR_OF_DAY, status) : 0;
  int minute = U_SUCCESS(status) ? calendar.get(UCAL_MINUTE, status) : 0;
  // Hour and minute are reset together, so a time of which only one half could be read is never
  // compared.
  if (U_FAILURE(status)) hour = minute = 0;
  int nowMinutes = hour * 60 + minute;

  // Both ends are inclusive. A start later than the end means a window over midnight: for 22:00 to
  // 06:00 (1320 and 360), 23:30 is 1410 and passes the first half, 05:00 is 300 and passes the
  // second, 12:00 is 720 and fails both. Equal ends leave a single matching minute.
  bool matched =
      *start <= *end ? (*start <= nowMinutes && nowMinutes <= *end) : (nowMinutes >= *start || nowMinutes <= *end);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
  return {matched, std::string("now=") + clock + " window=" + window.startHHMM + "\u2013" + window.endHHMM};
}

// A decimal number filling the whole text (Double's own reading), finite and not
// negative.
// Read in the "C" locale: a host that adopts a comma locale still reads "2.5".
std::optional<double> readNonNegativeNumber(const std::string& text) {
  // Needed on its own: for empty text strtod_l returns 0 and leaves `end` at the start, which is
  // also the end of the text, so the check below would accept it as 0.
  if (text.empty()) return std::nullopt;
  // Created on the first call and kept for the life of the process. Initialisation of a function
  // static is thread-safe, so concurrent evaluations can share it.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  char* end = nullptr;
  double value = strtod_l(text.c_str(), &end, cLocale);
  // The `end` test rejects trailing text such as "12x". The finite test rejects "inf" and "nan",
  // which strtod_l reads as numbers, and also overflow such as "1e999", which comes back as
  // infinity.
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// Drops the fraction, so 1536.7 becomes 1536. The range is checked before the cast because
// converting a double that does not fit is undefined behaviour. There is no lower bound: the
// callers pass only non-negative numbers.
std::optional<std::int64_t> toByteCount(double value) {
  double truncated = std::trunc(value);
  // 2^63 is the first double past the signed 64-bit range.
  if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

// Cutting the unit off "1.5 GB" leaves "1.5 " with a blank at the end, which readNonNegativeNumber
// would refuse as trailing text.
std::string trimSpaces(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Digits with an optional leading sign, nothing else.
std::optional<long> readDecimalInteger(std::string_view piece) {
  std::string_view digits = piece;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Leading zeros do not count towards the length ("0009" is 9); more digits than
  // that are out of every range the callers accept.
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // Nine digits are at most 999,999,999, which fits even a 32-bit long, so strtol cannot overflow.
  if (digits.size() > 9) return std::nullopt;
  // strtol needs a terminated string and a view has no terminator, hence the copy. The sign is
  // taken from `piece`, since `digits` has already lost it.
  long value = std::strtol(std::string(digits).c_str(), nullptr, 10);
  return piece.front() == '-' ? -value : value;
}

}  // namespace

FlowConditionEvaluationResult FlowConditionEvaluator::evaluate(const FlowConditionGroup& group,
                                                               const FlowExecutionContext& context,
                                                               const FlowTimeZone& timeZone) {
  // Pointers into `group`, which the caller keeps alive for the whole call, so no condition is
  // copied.
  std::vector<const FlowCondition*> conditions;
  for (const auto& c : group.conditions)
    if (c.isEnabled) conditions.push_back(&c);
  std::vector<const FlowConditionGroup*> subgroups;
  for (const auto& g : group.subgroups)
    if (!g.isEmpty()) subgroups.push_back(&g);
  // A group whose conditions are all disabled also ends here. Without this return the result would
  // depend on the mode, because all_of over no outcomes is true and any_of is false.
  if (conditions.empty() && subgroups.empty()) return {.matched = true, .checks = {}};

  FlowConditionEvaluationResult result;
  // Kept apart from result.checks, which also receives the checks of nested groups and so cannot
  // serve for combining this level.
  std::vector<bool> outcomes;
  for (const FlowCondition* condition : conditions) {
    auto check = evaluateSingle(*condition, context, timeZone);
    outcomes.push_back(check.matched);
    result.checks.push_back(std::move(check));
  }
  // A subgroup counts as one outcome however many checks it adds. In a group that needs any match,
  // one failing condition and a subgroup with two passing ones give the outcomes false and true,
  // so the group matches and lists three checks.
  for (const FlowConditionGroup* subgroup : subgroups) {
    auto inner = evaluate(*subgroup, context, timeZone);
    outcomes.push_back(inner.matched);
    for (auto& check : inner.checks) result.checks.push_back(std::move(check));
  }
  auto isTrue = [](bool b) { return b; };
  result.matched = group.matchMode == FlowMatchMode::all ? std::all_of(outcomes.begin(), outcomes.end(), isTrue)
                                                         : std::any_of(outcomes.begin(), outcomes.end(), isTrue);
  return result;
}

// Negation happens here and nowhere else, after the test. The detail therefore describes the plain
// test while `matched` is flipped, and a negated file test holds when the run has no file. The
// summary is in English whatever language the user has chosen.
FlowConditionCheckResult FlowConditionEvaluator::evaluateSingle(const FlowCondition& condition,
                                                                const FlowExecutionContext& context,
                                                                const FlowTimeZone& timeZone) {
  auto [matched, detail] = evaluateKind(condition.kind, context, timeZone);
  std::string summary = condition.kind.summaryText(tarnkit::TarnLanguage::en);
  return FlowConditionCheckResult{
      .id = platform::UUID(),
      .conditionID = condition.id,
      .summary = condition.negated ? "NOT " + summary : summary,
      .matched = condition.negated ? !matched : matched,
      .detail = std::move(detail),
  };
}

namespace {

using Outcome = std::pair<bool, std::string>;

// One test per kind. The file tests fail with "No file in context" when the run
// has no file; the others read the rest of the context.
struct KindTest {
  // Both references are borrowed for the single std::visit in evaluateKind, so a KindTest must not
  // outlive the arguments of that call.
  const FlowExecutionContext& context;
  const FlowTimeZone& timeZone;

  Outcome operator()(const ConditionKind::FileNameContains& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      if (k.value.empty()) return {true, "Empty substring matches '" + file.name + "'"};
      bool found = k.caseSensitive ? file.name.find(k.value) != std::string::npos
                                   : platform::text::containsIgnoringCase(file.name, k.value);
      return {found, "file.name='" + file.name + "'"};
    });
  }
  Outcome operator()(const ConditionKind::FileNameMatchesRegex& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      return regexOutcome(k.pattern, file.name, k.caseSensitive,
                          "file.name='" + file.name + "' pattern='/" + k.pattern + "/'");
    });
  }
  Outcome operator()(const ConditionKind::FileExtensionIn& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      // Entries are normalised before comparing: " .JPG" becomes "jpg", and blank entries or a
      // lone dot are dropped. Only one leading dot is removed. file.ext is merely lowercased, so
      // it is expected to come without a dot.
      std::set<std::string> wanted;
      for (const auto& entry : k.extensions) {
        std::string e = platform::text::lowercased(platform::text::trimmed(entry));
        if (!e.empty() && e.front() == '.') e.erase(0, 1);
        if (!e.empty()) wanted.insert(std::move(e));
      }
      std::string ext = platform::text::lowercased(file.ext);
      // A file without an extension never matches, whatever the list holds.
      return {!ext.empty() && wanted.contains(ext), "file.ext='" + ext + "'"};
    });
  }
  Outcome operator()(const ConditionKind::FileSizeGreaterThan& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      // The exact byte counts are compared and the formatted sizes are only for reading. A file of
      // exactly k.bytes fails both this test and the less-than test.
      return {file.sizeBytes > k.bytes, "size=" + tarnkit::TarnByteFormatter::format(file.sizeBytes) + " > " +
                                            tarnkit::TarnByteFormatter::format(k.bytes)};
    });
  }
  Outcome operator()(const ConditionKind::FileSizeLessThan& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      return {file.sizeBytes < k.bytes, "size=" + tarnkit::TarnByteFormatter::format(file.sizeBytes) + " < " +
                                            tarnkit::TarnByteFormatter::format(k.bytes)};
    });
  }
  Outcome operator()(const ConditionKind::FileAgeGreaterThanDays& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      double age = ageInDays(file, context.now);
      // The comparison uses the unrounded age, so 2.004 days against a limit of 2 matches although
      // the detail shows 2.00 on both sides.
      return {age > k.days, "age=" + twoDecimals(age) + "d > " + twoDecimals(k.days) + "d"};
    });
  }
  Outcome operator()(const ConditionKind::FileAgeLessThanDays& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      double age = ageInDays(file, context.now);
      return {age < k.days, "age=" + twoDecimals(age) + "d < " + twoDecimals(k.days) + "d"};
    });
  }
  Outcome operator()(const ConditionKind::FinderTagContains& k) const {
    return withFile([&](const FlowFileMetadata& file) -> Outcome {
      std::string tag = platform::text::trimmed(k.tag);
      // A blank tag asks whether the file has any tag at all.
      if (tag.empty()) return {!file.finderTags.empty(), "tags=" + quotedList(file.finderTags)};
      // Whole tags are compared, ignoring case: "red" finds "Red" but not "Dark Red".
      bool found = std::any_of(file.finderTags.begin(), file.finderTags.end(),
                               [&](const std::string& t) { return platform::text::equalsIgnoringCase(t, tag); });
      return {found, "tags=[" + joined(file.finderTags, ", ") + "]"};
    });
  }
  Outcome operator()(const ConditionKind::TextContainsRegex& k) const {
    // The clipboard text is searched only when previousOutput is empty. The detail gives the
    // length in user-perceived characters and not the text itself.
    const std::string& text = context.previousOutput.empty() ? context.clipboardText : context.previousOutput;
    return regexOutcome(
        k.pattern, text, k.caseSensitive,
        "textLen=" + std::to_string(platform::text::graphemeCount(text)) + " pattern='/" + k.pattern + "/'");
  }
  Outcome operator()(const ConditionKind::ActiveAppNameEquals& k) const {
    std::string name = platform::text::trimmed(k.name);
    // The check for an empty name keeps a blank setting from matching when activeAppName is empty
    // too.
    bool equal = !name.empty() && platform::text::equalsIgnoringCase(name, context.activeAppName);
    return {equal, "activeApp='" + context.activeAppName + "'"};
  }
  Outcome operator()(const ConditionKind::TimeWindow& k) const { return timeWindow(k, context.now, timeZone); }

 private:
  // The one place that looks whether a file is present, so the tests passed in can use theirs
  // without checking.
  template <class Test>
  Outcome withFile(Test test) const {
    if (!context.file) return {false, "No file in context"};
    return test(*context.file);
  }
};

}  // namespace

std::pair<bool, std::string> FlowConditionEvaluator::evaluateKind(const FlowConditionKind& kind,
                                                                  const FlowExecutionContext& context,
                                                                  const FlowTimeZone& timeZone) {
  // std::visit needs a call operator for each alternative of the variant, so a kind added without
  // its test in KindTest does not compile.
  return std::visit(KindTest{.context = context, .timeZone = timeZone}, kind.value);
}

// "07:45" gives 7 * 60 + 45 = 465. Empty pieces are skipped and exactly two must remain, so
// "9:30:00" is refused. "24:00" is refused by the hour range.
std::optional<int> FlowConditionEvaluator::parseMinutesOfDay(std::string_view text) {
  std::string trimmed = platform::text::trimmed(text);
  std::vector<std::string_view> pieces;
  // `rest` and `pieces` are views into `trimmed`, which must stay unchanged until both numbers are
  // read.
  std::string_view rest(trimmed);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view piece = rest.substr(0, colon);
    if (!piece.empty()) pieces.push_back(piece);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (pieces.size() != 2) return std::nullopt;
  auto hour = readDecimalInteger(pieces[0]);
  auto minute = readDecimalInteger(pieces[1]);
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;
  return static_cast<int>(*hour * 60 + *minute);
}

std::optional<std::int64_t> FlowConditionEvaluator::parseByteSize(std::string_view text) {
  std::string upper = platform::text::uppercased(platform::text::trimmed(text));
  if (upper.empty()) return std::nullopt;
  // "B" has to come last because the other units end in it too: tried first, it would cut "5 KB"
  // to "5 K", which is no number.
  static constexpr std::pair<std::string_view, double> units[] = {
      {"TB", 1e12}, {"GB", 1e9}, {"MB", 1e6}, {"KB", 1e3}, {"B", 1}};
  std::string_view view(upper);
  for (const auto& [suffix, factor] : units) {
    if (view.size() < suffix.size() || view.substr(view.size() - suffix.size()) != suffix) continue;
    auto number = readNonNegativeNumber(trimSpaces(view.substr(0, view.size() - suffix.size())));
    // Once a suffix fits, the result is final. "KB" alone leaves an empty number and "10 PB"
    // leaves "10 P" after the "B", so both give nothing.
    if (!number) return std::nullopt;
    return toByteCount(*number * factor);
  }
  // Without a unit the number is a count of bytes: "2048" is 2048, and "10K" is refused.
  auto number = readNonNegativeNumber(upper);
  if (!number) return std::nullopt;
  return toByteCount(*number);
}

}  // namespace zivuzove
